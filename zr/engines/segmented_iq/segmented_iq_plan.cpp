#include "zr/engines/segmented_iq/segmented_iq_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/model/frequency_range.h"
#include "zr/core/model/sampling.h"
#include "zr/core/frontend/lorf.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/unit_window.h"

namespace zr {

namespace {

// The LO sits 87.890625 MHz plus a 15.625 MHz margin above the centre, on
// the 7.8125 MHz grid; the DDR's 0 Hz lies 125 MHz (kIFHz) below it.
constexpr double kLOAboveCentre = 87890625.0 + 15625000.0;
// The frequency mask covers +-81 MHz about the centre; beyond, nothing can
// trigger (200 dB).
constexpr double kMaskHalfWidth = 81e6;
constexpr double kMaskOutside = 200.0;
// Mask entry i sits at (N/2 - 3 + i) mod N in the unit's table.
constexpr int kMaskRotation = -3;
constexpr double kVideoLevelOffsetDb = 12.04;
constexpr float kRealTimeGain = 10.0f;
constexpr float kRealTimeScale = 25.5f;
constexpr uint32_t kRealTimeMode = 0x00800001;

int16_t MaskWord(double db) {
  const double v = std::trunc(db * 100.0);
  return static_cast<int16_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int16_t>::min()),
                                         static_cast<double>(std::numeric_limits<int16_t>::max())));
}

}  // namespace

SegmentedIQPlan PlanSegmentedIQ(const SweepPlanDevice& device, const SegIQSettings& settings) {
  const int n = settings.fmt.fftSize;
  const double fc = settings.center;

  // The mask trigger's FFT window, peak-normalised, in the unit's fixed point.
  float windowSum = 0.0f;
  const std::vector<int32_t> integerWindow = UnitWindow(DSP::SpectrumWinNuttall, n, n, windowSum);
  const double fftGain = DSP::Log2(n / 2048.0);
  const double windowGain = std::log10(n / static_cast<double>(windowSum));

  const LOIndexTuning tuning = GetLOIndexTuning(fc + kLOAboveCentre);
  const double lo = tuning.loHz;
  const int step = tuning.correctionStep;

  const Corrections& corrections = *device.corrections;
  Cplx32f taps[Corrections::kIFTaps];
  double ifGain = 0.0;
  corrections.GetIFCorrections(step, taps, false, ifGain);
  LORFSetup record;
  record.mode = 2;
  record.rfHz = lo - kLOStepHz;
  record.loHz = lo;
  record.atten = corrections.GetBestRFAtten(device.rfConfig);
  record.gain = corrections.GetRoughGain(step);
  record.preselector = 0;
  record.filter = -1;
  record.firstStep = 0;
  record.lastStep = 500;
  record.loIndex = tuning.loIndex;
  SegmentedIQPlan plan;
  plan.levelDb = static_cast<float>(ifGain + corrections.GetRFCorrection(record.atten, step));

  // The mask in the unit's units: dB x 100 relative to what its FFT reads.
  std::vector<short> mask(static_cast<size_t>(n));
  const double ddrZeroHz = lo - kIFHz;
  for (int i = 0; i < n; ++i) {
    const double d = ddrZeroHz - kClockRate / 2 + i * kClockRate / n - fc;
    const double level = std::abs(d) <= kMaskHalfWidth
                              ? settings.fmt.GetAmpl(d) - (20.0 * windowGain + plan.levelDb - 6.02 * fftGain)
                              : kMaskOutside;
    mask[static_cast<size_t>(((n / 2 + kMaskRotation + i) % n + n) % n)] = MaskWord(level);
  }
  const auto videoLevel =
      static_cast<float>(std::pow(10.0, (settings.videoTriggerLevel - plan.levelDb - kVideoLevelOffsetDb) / 10.0));

  CommandList& list = plan.setupList;
  list.AddDisableRealTime();
  list.AddConfigureRealTime({static_cast<uint32_t>(n), std::bit_cast<uint32_t>(kRealTimeGain),
                             std::bit_cast<uint32_t>(kRealTimeScale),
                             static_cast<uint32_t>(DSP::IntLogBase2(std::max(n / 1024, 1))) << 16, kRealTimeMode});
  list.AddFFTWindow(integerWindow.data(), n / 2);
  list.AddFFTMask(mask);
  list.AddConfigureSegIQTriggers(settings.videoTriggerEdge, settings.extTriggerEdge);
  list.AddConfigureDDRVideoTriggerLevel(videoLevel);
  device.frontEnd->ConfigureLORF(list, record);
  list.AddFIRCoeffs(static_cast<int>(record.band), static_cast<int>(record.ifPathOrSubBand), taps, device.IsZR90());
  plan.shiftHz = ddrZeroHz - fc;
  return plan;
}

}  // namespace zr
