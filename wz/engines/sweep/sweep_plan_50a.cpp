/*
 * Turns span, RBW and VBW into the geometry of a 50A sweep: FFT size, LO steps, blocks per step
 * and the bins that form the trace. Centres are worked out in nominal frequency, with the limits
 * divided by the reference ratio, and the base is scaled back to find the start bin. Standard
 * sweeps also collect the spurs inside the span, whose table indices PlanSweepCommand50A turns
 * into look-aside steps.
 */
#include "wz/engines/sweep/sweep_plan_50a.h"

#include <algorithm>
#include <cmath>

#include "wz/core/data/data_block.h"
#include "wz/core/model/sampling.h"
#include "wz/engines/narrow_sweep/narrow_sweep_plan.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/core/model/tuning.h"

namespace wz {
namespace {

constexpr double kMHz = 1e6;

constexpr double kSweepIFSpan50A = 20 * kMHz;

}  // namespace

// Rows must stay in ascending spur order, since PlanSweep50A stops searching at the first spur
// above the stop.
const std::array<ResidualStep, 6> kResiduals50A = {{
    {0, 45 * kMHz, 40 * kMHz, 10 * kMHz, 2495 * kMHz, 2310 * kMHz},
    {1, 2240 * kMHz, 2240 * kMHz, 10 * kMHz, 3510 * kMHz, 1130 * kMHz},
    {1, 3080 * kMHz, 3080 * kMHz, 10 * kMHz, 4350 * kMHz, 1130 * kMHz},
    {2, 4600 * kMHz, 4600 * kMHz, 10 * kMHz, 7050 * kMHz, 2310 * kMHz},
    {3, 5320 * kMHz, 5320 * kMHz, 10 * kMHz, 6590 * kMHz, 1130 * kMHz},
    {3, 5600 * kMHz, 5600 * kMHz, 10 * kMHz, 6870 * kMHz, 1130 * kMHz},
}};

bool NearResidualSpur50A(double centre, double within) {
  return std::any_of(kResiduals50A.begin(), kResiduals50A.end(),
                     [&](const ResidualStep& r) { return std::abs(centre - r.spur) <= within; });
}

wzStatus PlanSweep50A(const Settings& settings, double oscRatio, SweepInfo& info, ResidualInfo& residuals) {
  if (settings.span < settings.rbw) return wzInvalidBandwidthErr;
  int fft = 0;
  int zeroFill = 0;
  GetFFTSizeInfo(&settings, fft, zeroFill);
  const double d = kSampleRate / fft;
  info.fftSize = fft;
  info.zeroFillCount = zeroFill;
  info.narrowFactor = NarrowFactor50A(d, settings.span);
  const bool narrow = info.narrowFactor > 1;
  info.binSize = d * oscRatio;
  info.sweepLength = RoundToInt(settings.span / info.binSize);
  info.binOffset = narrow ? 0 : RoundToInt(info.ifCenterFraction * fft / 4);
  // Taken back from the rounded offset, so that the shift in Hz matches whole bins: a fraction of
  // 0.1 with a 16384-point FFT gives 410 of 4096 bins, about 0.1001.
  info.ifFraction = static_cast<double>(info.binOffset) / (fft / 4);

  const double step = narrow ? kLOGrid50A : (settings.rejection ? kSweepIFSpan50A / 2 : kSweepIFSpan50A);
  info.loStep = RoundToInt(step / kLoUnit);
  const double start = (settings.start - info.ifFraction * kSweepIFSpan50A) / oscRatio;
  const double stop = (settings.stop - info.ifFraction * kSweepIFSpan50A) / oscRatio;

  residuals = ResidualInfo{};
  double base = 0.0;
  NarrowTuning50A narrowTuning;
  if (narrow) {
    narrowTuning = PlanNarrowTuning50A(start, stop, info.narrowFactor);
    info.firstCenter = narrowTuning.firstCenter;
    base = narrowTuning.base;
  } else if (settings.rejection) {
    // The joined output begins at the middle of the first step, so the base is the centre itself
    // plus the offset: a start of 2437 MHz gives 2430 MHz.
    info.firstCenter = std::trunc(start / (kSweepIFSpan50A / 2)) * (kSweepIFSpan50A / 2);
    base = info.firstCenter + info.binOffset * d;
  } else {
    const double grid = settings.uncorrected ? kSweepIFSpan50A / 2 : kSweepIFSpan50A;
    // Picks the step that holds the start: 2437 MHz gives a centre of 2440 MHz and, before the bin
    // offset, a base of 2430 MHz.
    info.firstCenter = std::floor((start + step / 2) / grid) * grid;
    base = info.firstCenter - kSweepIFHalfSpan50A + info.binOffset * d;
    for (size_t r = 0; r < kResiduals50A.size(); ++r) {
      const double spur = kResiduals50A[r].spur;
      // A spur on the start is left out, one on the stop is taken. A sweep from 2 to 3.2 GHz skips
      // 40 MHz, takes 2240 and 3080 MHz and breaks at 4600 MHz.
      if (settings.start < spur && spur <= settings.stop) {
        residuals.residualIndices[residuals.count++] = static_cast<int32_t>(r);
      } else if (settings.start < spur) {
        break;
      }
    }
  }
  // Where the unit's first step begins, as its reference tunes it.
  const double scaledBase = base * oscRatio;
  info.startBin = static_cast<int>((settings.start - scaledBase) / info.binSize + 0.5);
  info.startFrequency = scaledBase + info.startBin * info.binSize;
  const int binsPerStep = fft / (4 * info.narrowFactor);
  // The band steps reach the stop however far the reference moves the
  // bins; the one LO position of a narrow sweep is chosen below.
  int steps = narrow ? static_cast<int>((stop - (info.firstCenter + step / 2)) / step) + 1
                     : StepsToCover(scaledBase, settings.stop, info.binSize, binsPerStep, settings.rejection) +
                           residuals.count;
  // The number of quarter-FFT hops that fill 1 / VBW: bins of 1 kHz and a VBW of 100 Hz give 40
  // hops of 0.25 ms, or 10 ms.
  const int averaging = static_cast<int>(4 * kSampleRate / (fft * settings.vbw));
  const int blocks = BlocksPerStep(settings, fft, averaging, narrow, &steps);
  // Read after BlocksPerStep, which may change the count through its pointer. A narrow sweep uses
  // this count to share out the sweep time and replaces it below.
  info.stepCount = steps;
  info.blocksPerStep = blocks;
  info.samplesPerStep = blocks * kSamplesPerBlock;
  // The traces hold the band steps' quarter spectra after the look-aside
  // rows: the output never reaches beyond them.
  if (narrow) {
    // One LO position, and a second one step up for noise reject.
    info.stepCount = settings.rejection ? 2 : 1;
    info.narrowBinOrigins[0] = narrowTuning.binOrigins[0];
    info.narrowBinOrigins[1] = narrowTuning.binOrigins[1];
  }
  // The joined noise-reject output holds half a step's bins per step but
  // the last.
  const int available = narrow               ? binsPerStep - info.startBin
                        : settings.rejection ? (info.stepCount - 1) * (binsPerStep / 2) - info.startBin
                                             : (info.stepCount - residuals.count) * binsPerStep - info.startBin;
  // Shortens the trace to the bins left after the start bin, down to zero when there are none.
  info.sweepLength = std::clamp(info.sweepLength, 0, std::max(available, 0));
  if (!SweepFits(info)) return wzAllocationLimitErr;
  return wzNoError;
}

}  // namespace wz
