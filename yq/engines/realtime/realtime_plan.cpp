/*
 * Turns the settings into a stream plan in dependent steps: RBW and window give the FFT size, that
 * gives the bins and columns, and the tuning then places the first column. The corrections for the
 * tuned step supply the filter taps and gain offset, and the taps must be ready before the start
 * packet is built.
 */
#include "yq/engines/realtime/realtime_plan.h"

#include <algorithm>
#include <cmath>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"

namespace yq {

namespace {

constexpr int kMinFFT = 128;
constexpr int kMaxFFT = 65536;
// Above this many bins in the span, columns take two, four, ... bins each.
constexpr int kMaxSingleBinSpan = 1021;
constexpr int kMaxColumns = 2047;
constexpr unsigned kFetchDataPackets = 127;  // with the aux packet, 1 MiB

}  // namespace

void PlanRealTime(RealTimeSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
                  YQ70Config& frontEnd, RealTimePlan& plan) {
  const double rate = kSampleRate;
  // Only the local value is clamped; settings.rbw keeps what was asked for, and actualRBW reports
  // the result.
  const double rbw = std::clamp(settings.rbw, kRealTimeMinRBW, kRealTimeMaxRBW);
  settings.windowBandwidth = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));

  // For a window of 2 bins and 100 kHz RBW this is 1228.8, cut to 1228; the FFT then has 2048
  // points, 820 of them zero padding.
  int n = static_cast<int>(settings.windowBandwidth * rate / rbw);
  n -= DSP::IsOdd(n);
  const int p = DSP::RoundUpPowerTwo(n);
  const int fftSize = std::clamp(p, kMinFFT, kMaxFFT);
  // Outside the FFT limits the window fills the whole FFT, so the padding is never negative: n =
  // 60 becomes 128, while n = 100 stays 100 with 28 zeros.
  plan.windowLength = p > kMaxFFT ? kMaxFFT : (p < kMinFFT ? kMinFFT : n);

  settings.actualRBW = settings.windowBandwidth * rate / plan.windowLength;
  settings.binSize = rate / fftSize;
  settings.frameHeight = kRealTimeFrameHeight;
  // With half-overlapped FFTs, a signal lasting 1.5 FFT lengths is sure to fill one completely;
  // 2048 points give 50 µs.
  settings.poi = fftSize * 1.5 / rate;

  const int spanBins = DSP::RoundToInt(settings.span / rate * fftSize);
  int width = spanBins + 2;
  int binsPerPoint = 1;
  if (spanBins > kMaxSingleBinSpan) {
    int before = 0;
    // The test looks at the width before halving, so the loop ends at 1023 columns or fewer. 5000
    // span bins go 5002, 2501, 1250, 625 with 8 bins each; the halvings drop remainders, hence
    // sweepSize is recomputed as 5000.
    do {
      before = width;
      binsPerPoint *= 2;
      width /= 2;
    } while (before > kMaxColumns);
  }
  settings.frameWidth = width;
  settings.sweepSize = binsPerPoint * width;

  // The I/Q tuning: the 960 kHz channel nearest to the centre; its LO step
  // picks the calibration, the LO channel the IF correction's imbalance.
  IQTuning tuning;
  GetIQTuning(settings.centerFreq, tuning);
  const double lowEdge = settings.centerFreq - settings.span / 2;
  // Counts down from the middle bin, which holds the tuned frequency. With 2048 points, 30 kHz
  // bins and an edge 10 MHz below it, 333.3 + 1 truncates to 334 and the start is 690, or 10.02
  // MHz below, just outside the span.
  const int startPoint =
      (fftSize / 2 - static_cast<int>((tuning.tunedFreq - lowEdge) / settings.binSize + 1.0)) / binsPerPoint;
  plan.setup = instrument::RealTimeSetup{};
  plan.setup.fftSize = fftSize;
  plan.setup.zeroPad = fftSize - plan.windowLength;
  plan.setup.binsPerColumn = binsPerPoint;
  plan.setup.startColumn = startPoint;
  plan.setup.startBin = startPoint * binsPerPoint;
  settings.actualStartFreq = tuning.tunedFreq - rate / 2 + settings.binSize * plan.setup.startBin;

  const int atten = GetBestRFAtten(device.rf);
  plan.patch = PatchSetup{};
  plan.patch.tunedFreq = tuning.tunedFreq;
  plan.patch.lowestStep = false;
  double ifGain = 0.0;
  corrections.GetIFCorrections(tuning.step, tuning.correctionChannel, plan.patch.taps.data(), ifGain);
  plan.patch.gainOffset = static_cast<float>(ifGain + corrections.GetRFCorrection(atten, tuning.step));

  // Assigning a fresh list keeps a reused plan from appending to its old commands.
  plan.start = CommandList{};
  plan.start.StartNewCommand();
  uint32_t words[YQ70Config::kMaxConfigureWords];
  const int count = frontEnd.Configure(words, tuning.loFreq, tuning.rfFreq, corrections.GetRoughGain(tuning.step),
                                       5 * atten, tuning.channel);
  plan.start.AddWords(words, count);
  plan.start.AddFIRCoeffs(plan.patch.taps.data());
  // The stream starts last, after the front end and filter are set; 1 selects the undecimated
  // rate, as in the narrow plan's log2(h) + 1.
  plan.start.AddStartIQ(1);

  plan.fetch = CommandList{};
  plan.fetch.StartNewCommand();
  plan.fetch.AddFetchIQ(kFetchDataPackets, 1);
}

}  // namespace yq
