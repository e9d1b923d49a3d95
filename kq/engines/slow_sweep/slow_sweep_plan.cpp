#include "kq/engines/slow_sweep/slow_sweep_plan.h"

#include <cmath>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/adf_tuner.h"

namespace kq {
namespace {

// IFs of pass index 0 and 1 under each clock.
constexpr double kNormalIF[2] = {10694444.4444444, 2916666.66666667};
constexpr double kAlternateIF[2] = {10.6875e6, 2.8125e6};

// The alternate clock moves the clock's harmonics off a centre that lies
// within 100 kHz of a multiple of 70 MHz, in the range where they fall in the
// IF.
constexpr double kClockHarmonicSpacing = 70e6;
constexpr double kClockHarmonicReach = 100e3;
constexpr double kAlternateClockLow = 50e6;
constexpr double kAlternateClockHigh = 4e9;

// The secondary pass stays on IF 0 near 0 Hz and at high reference levels.
constexpr double kSecondaryIF0MaxCenter = 5e6;
constexpr double kSecondaryIF0MinRefLevel = 2.0;

bool UsesAlternateClock(double center) {
  const double turns = center / kClockHarmonicSpacing;
  const double distance = std::fabs(turns - std::floor(turns + 0.5)) * kClockHarmonicSpacing;
  return distance <= kClockHarmonicReach && center >= kAlternateClockLow && center <= kAlternateClockHigh;
}

// One pass of the plan: its IF, the PLL residual the synthesizer leaves,
// whether it comes out mirrored, and the NCO shift that undoes both.
void PlanPass(const SlowSweepPlan& plan, SlowSweepPlan::Pass& pass, ADF_Tuner& synth, int ifIndex,
              bool primaryPass) {
  pass.primary = primaryPass;
  pass.ifIndex = ifIndex;
  pass.residual = primaryPass ? synth.CalcPriTuneFreq(plan.nativeCenter, plan.IFFreq(ifIndex), true, plan.band)
                              : synth.CalcSecTuneFreq(plan.nativeCenter, plan.IFFreq(ifIndex), true, plan.band);
  // Under the alternate clock the IF 0 pass comes out mirrored, and so does
  // every pass on a flipped band: the video processor conjugates those back
  // after the shift.
  pass.inverted = plan.alternateClock && ifIndex == 0;
  pass.conjugate = plan.flipped != pass.inverted;
  // The NCO removes the PLL residual, which the unit adds to every
  // frequency (with the other sign on an inverted pass), and moves swept
  // bin 0 (the centre less half the sweep length in bins, as SweepInfo
  // reports it) to FFT bin binOffset, centreBin bins below 0 Hz. The edge
  // term is at most a bin and a half, but on a pass that is not conjugated
  // it must be taken with its own sign, or the trace sits that far off the
  // reported frequencies.
  const double reference = pass.inverted ? plan.nativeCenter - pass.residual : plan.nativeCenter + pass.residual;
  const int centreBin = plan.fftSize / 2 - plan.binOffset;
  const double edge = (plan.sweepLength / 2 - centreBin) * plan.binSize;
  pass.shift = (pass.conjugate ? -edge : edge) - (reference - plan.nativeCenter);
}

}  // namespace

SlowSweepPlan PlanSlowSweep(const Settings& settings, Corrections& corrections, ADF_Tuner& synth, int fftSize) {
  SlowSweepPlan plan;
  plan.fftSize = fftSize;
  plan.nativeCenter = corrections.ActualToNativeFreq(settings.centerFreq);
  plan.nativeStart = corrections.ActualToNativeFreq(settings.startFreq);
  plan.band = corrections.GetBand(plan.nativeStart);
  plan.flipped = ADF_Tuner::IsFlipped(plan.band);

  plan.alternateClock = UsesAlternateClock(plan.nativeCenter);
  plan.sampleRate = plan.alternateClock ? kAlternateSampleRateHz : kSampleRateHz;

  plan.binSize = plan.sampleRate / fftSize;
  plan.sweepLength = static_cast<int>(settings.span / plan.binSize);
  plan.binOffset = (fftSize - plan.sweepLength) / 2;
  plan.startFreq = settings.centerFreq - (plan.sweepLength / 2) * plan.binSize;

  const bool secondaryOnIF0 =
      plan.nativeCenter <= kSecondaryIF0MaxCenter || settings.refLevel > kSecondaryIF0MinRefLevel;
  PlanPass(plan, plan.primary, synth, 0, true);
  PlanPass(plan, plan.secondary, synth, secondaryOnIF0 ? 0 : 1, false);
  return plan;
}

double SlowSweepPlan::IFFreq(int index) const { return alternateClock ? kAlternateIF[index] : kNormalIF[index]; }

double SlowSweepPlan::CorrectionAt(Corrections& corrections, const Pass& pass, int i, int atten, int gain) const {
  // The tables name the IFs the other way round from the pass indices.
  const IFFreqType ifType = pass.ifIndex ^ 1;
  const double offset = (i - sweepLength / 2) * binSize;
  // The last argument is the bin's distance from the IF centre, for the IF
  // filter's response.
  return corrections.GetCorrectionAt(nativeCenter + offset, atten, gain, ifType, offset - pass.shift, band);
}

}  // namespace kq
