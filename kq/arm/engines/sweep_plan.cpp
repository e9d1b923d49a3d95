#include "kq/arm/engines/sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "kq/core/model/sampling.h"
#include "kq/engines/sweep_plan.h"

namespace kqarm {
namespace {

// Spans below this are measured by the slow engine.
constexpr double kNarrowSpan = 201e3;

// The slow engine raises an RBW below 900 Hz to 1 kHz, so that an RBW
// between the two stays as configured.
constexpr double kSlowRaiseBelow = 900.0;
constexpr double kSlowRaisedRbw = 1e3;
constexpr double kSlowMaxRbw = 100e3;
constexpr double kFastMinRbw = 1.7e3;
constexpr double kFastMaxRbw = 250e3;

// Video blocks: slow blocks hold two FFT lengths within [512, 2048]; fast
// blocks two within [16, 1024].
constexpr int kSlowMinBlock = 512;
constexpr int kSlowLongBlockFrom = 1024;
constexpr int kSlowLongBlock = 2048;
constexpr int kFastMinBlock = 16;
constexpr int kFastMaxBlock = 1024;

bool IsKQ30(int deviceType) { return deviceType == 3 || deviceType == 4; }

double SlowRbw(double rbw) {
  if (rbw < kSlowRaiseBelow) return kSlowRaisedRbw;
  return std::min(rbw, kSlowMaxRbw);
}

}  // namespace

SweepChoice ChooseSweepEngine(const Settings& s, int deviceType) {
  SweepChoice choice;
  choice.rbw = s.rbw;
  if (IsKQ30(deviceType) && kq::WantsBroadband(s)) {
    choice.kind = EngineKind::kBroadband;
    return choice;
  }
  if (s.span < kNarrowSpan) {
    choice.kind = EngineKind::kSlow;
    choice.rbw = SlowRbw(s.rbw);
  } else {
    choice.kind = EngineKind::kFast;
    choice.rbw = std::clamp(s.rbw, kFastMinRbw, kFastMaxRbw);
  }
  choice.rbwClamped = choice.rbw != s.rbw;
  return choice;
}

VideoPlan PlanVideo(EngineKind kind, double rbw, double vbw, int fftLength) {
  VideoPlan plan;
  const int twoFrames = 2 * fftLength;
  if (kind == EngineKind::kSlow) {
    plan.ratio = std::floor(rbw / vbw + 0.5);
    plan.blockLength = twoFrames < kSlowMinBlock        ? kSlowMinBlock
                       : twoFrames > kSlowLongBlockFrom ? kSlowLongBlock
                                                        : twoFrames;
  } else {
    // The fast engine averages no frames: one per point whatever the VBW.
    plan.ratio = 1.0;
    plan.blockLength = std::clamp(twoFrames, kFastMinBlock, kFastMaxBlock);
  }
  return plan;
}

SweepTransforms MakeSweepTransforms(const Settings& settings, EngineKind kind) {
  SweepTransforms made;
  made.fft = std::make_unique<FFT>(static_cast<float>(settings.rbw), kq::kSingleSampleRateHz, settings.procUnits, false);
  const VideoPlan plan = PlanVideo(kind, settings.rbw, settings.vbw, made.fft->fftSize);
  made.video = std::make_unique<VideoProc>(made.fft.get(), settings.detector, plan.ratio, plan.blockLength, false);
  return made;
}

}  // namespace kqarm
