#include "kq/core/device/sweep_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kq/core/support/vt_exception.h"
#include "instrument/base/plan_limits.h"

namespace kq {
namespace {

// Broadband sweeps need a wide RBW over a wide range above the low band.
constexpr double kBroadbandMinRbw = 300e3;
constexpr double kBroadbandMinStart = 200e6;
constexpr double kBroadbandMinSpan = 200e6;
// Spans below this are measured in one capture by the slow engine.
constexpr double kNarrowSpan = 201e3;
constexpr double kFastMinSpan = 99e6;
// Type 3 units tune above this through a path only the fast engine steps.
constexpr double kType3FastStart = 4e9;
// Image rejection near 0 Hz is only possible with the fast engine's hops.
constexpr double kRejectFastBelow = 16e6;

struct RbwRange {
  double low;
  double high;
};
constexpr RbwRange kFastRbw{6.5e3, 250e3};
constexpr RbwRange kSlowRbw{0.1, 120e3};
constexpr RbwRange kMidrangeRbw{30.0, 250e3};

// Averaged frames of one point must fit the block the engine captures.
constexpr int kFastRatioFrames = 256;
constexpr int kMidrangeRatioFrames = 65536;
constexpr int kPacketSamples = 512;
constexpr int kSkippedSamples = 256;

bool UsesFastEngine(const Settings& s, int deviceType) {
  return deviceType == 1 || (deviceType == 3 && s.startFreq > kType3FastStart) || s.span >= kFastMinSpan ||
         (s.reject && s.startFreq < kRejectFastBelow);
}

}  // namespace

bool WantsBroadband(const Settings& s) {
  return s.rbw > kBroadbandMinRbw && s.startFreq >= kBroadbandMinStart &&
         s.stopFreq - s.startFreq >= kBroadbandMinSpan;
}

SweepChoice ChooseSweepEngine(const Settings& s, int deviceType) {
  SweepChoice choice;
  choice.rbw = s.rbw;
  if (WantsBroadband(s)) {
    choice.kind = EngineKind::kBroadband;
    return choice;
  }
  const bool narrow = s.span < kNarrowSpan;
  RbwRange range = kMidrangeRbw;
  if (!narrow && UsesFastEngine(s, deviceType)) {
    choice.kind = EngineKind::kFast;
    range = kFastRbw;
  } else if (narrow) {
    choice.kind = EngineKind::kSlow;
    range = kSlowRbw;
  } else {
    choice.kind = EngineKind::kMidrange;
  }
  choice.rbw = std::clamp(s.rbw, range.low, range.high);
  choice.rbwClamped = choice.rbw != s.rbw;
  return choice;
}

VideoPlan PlanVideo(EngineKind kind, double rbw, double vbw, int fftLength) {
  VideoPlan plan;
  plan.ratio = static_cast<int>(std::floor(rbw / vbw + 0.5));
  const int capFrames = kind == EngineKind::kFast       ? kFastRatioFrames
                        : kind == EngineKind::kMidrange ? kMidrangeRatioFrames
                                                        : 0;
  if (capFrames > 0 && plan.ratio > capFrames / fftLength) {
    plan.ratio = capFrames / fftLength;
    plan.ratioCapped = true;
  }
  // The smallest whole number of packets holding the averaged frames and the
  // 256 samples the engines skip.
  const std::int64_t samples = static_cast<std::int64_t>(fftLength) * plan.ratio + kSkippedSamples;
  const std::int64_t block = (samples + kPacketSamples - 1) / kPacketSamples * kPacketSamples;
  if (block > INT32_MAX) throw vt_exception("Smart Pointer Malloc Error");
  plan.blockLength = static_cast<int>(block);
  plan.skip256 = kind != EngineKind::kSlow;
  return plan;
}

bool SweepPlanFits(const Settings& settings, int fftLength) {
  // Minimum and maximum trace, the primary and image corrections, and the
  // merged pair the getter hands over.
  constexpr double kBytesPerPoint = 6 * sizeof(double);
  const double points = settings.span / (kSampleRateHz / std::max(fftLength, 1));
  return instrument::PlanFits(points, kBytesPerPoint);
}

}  // namespace kq
