#include "kq/engines/realtime/realtime_image_plan.h"

#include <algorithm>

#include "kq/core/support/power_of_two.h"

namespace kq {
namespace {

constexpr double kMinRbw = 100.0;
constexpr double kMaxRbw = 10e3;
constexpr double kMinSpan = 1e3;
constexpr double kMaxSpan = 250e3;

}  // namespace

RealTimeBandwidths PlanRealTimeBandwidths(double rbw, double span) {
  RealTimeBandwidths plan;
  plan.rbw = std::clamp(rbw, kMinRbw, kMaxRbw);
  plan.rbwClamped = plan.rbw != rbw;
  plan.spanFits = !(span < kMinSpan || span > kMaxSpan);
  return plan;
}

RealTimeImagePlan PlanRealTimeImage(int fftSize, double overlap, int frameRate, double span) {
  RealTimeImagePlan plan;
  const double fs = kSampleRateHz;
  plan.fftSize = fftSize;
  plan.hop = static_cast<int>(fftSize * overlap);
  const int fftsPerSecond = static_cast<int>(fs / plan.hop);
  plan.fftsPerFrame = std::max(1, static_cast<int>(fftsPerSecond * (1.0 / frameRate)) + 1);
  plan.binSize = fs / fftSize;
  // A span narrower than one bin (1 kHz at the widest RBW) still shows the
  // bin it lies in: a trace of no points would be no measurement at all.
  plan.sweepLength = calculateBestRealTimeSweepSize(std::max(1, static_cast<int>(span / plan.binSize)));
  // Point i is bin N / 2 + (i - sweepLength / 2), as the start frequency
  // (centre - sweepLength / 2 bins) says: for an odd length (N - length) / 2
  // would put every point one bin below the frequency reported for it.
  plan.binOffset = fftSize / 2 - plan.sweepLength / 2;
  plan.width = plan.sweepLength;
  while (plan.width > RealTimeImagePlan::kMaxWidth) {
    plan.width /= 2;
    plan.binsPerColumn *= 2;
  }
  plan.poiSeconds = (fftSize + plan.hop) / fs;
  return plan;
}

std::unique_ptr<FFT> MakeRealTimeFFT(double rbw) {
  return std::make_unique<FFT>(rbw, 1, kSampleRateHz, 0, false, false);
}

}  // namespace kq
