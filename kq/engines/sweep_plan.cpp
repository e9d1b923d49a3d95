#include "kq/engines/sweep_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kq/core/support/vt_exception.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/midrange_sweep/midrange_sweep_plan.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"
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
// A slow sweep holds about 170 bytes for each point of its transform
// (SweepPlanFits), whatever its span: 4 Mi points take 0.7 GB, 8 Mi past
// the plan bound. The transform's length follows the RBW, so the narrowest
// RBWs (below about 0.37 Hz, or 0.61 Hz with the Gaussian shape) are
// raised to the narrowest that 4 Mi points give.
constexpr int kLongestSlowTransform = 1 << 22;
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
  choice.vbw = s.vbw;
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
    range.low = std::max(range.low, FFT::NarrowestRbw(s.rbwShape, kSampleRateHz, kLongestSlowTransform));
  } else {
    choice.kind = EngineKind::kMidrange;
  }
  choice.rbw = std::clamp(s.rbw, range.low, range.high);
  choice.rbwClamped = choice.rbw != s.rbw;
  // The slow engine averages RBW / VBW frames a point, uncapped: raised
  // alone, the RBW would make the block that much longer. The VBW rises
  // with it, so that the raised sweep averages as many frames as asked.
  if (choice.kind == EngineKind::kSlow && choice.rbw > s.rbw) choice.vbw = s.vbw * (choice.rbw / s.rbw);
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

bool SweepPlanFits(const Settings& settings, EngineKind kind, int fftLength, int blockLength) {
  // What a sweep holds, counted from the buffers each part allocates, and
  // checked against the heap that kqInitiate takes on a simulated KQ10:
  // within 12 % of it for long sweeps, large FFTs and long blocks of every
  // engine (what it leaves out is of fixed size, or the FFT library's plan
  // data), and up to 2.5 times above it where the video processor averages
  // many frames (it counts the shortest window and as many runs as frames).
  // The old estimate, 6 doubles a point, held for long fast sweeps only: a
  // midrange sweep holds 190 to 5800 bytes a point, a slow one 600 to 4500.
  // - sweep points, in doubles each: the fast engine keeps its min and max
  //   traces and the primary and image corrections (4); the midrange engine
  //   the primary, image and output min and max and both corrections (8);
  // - FFT bins: the transform's complex window and work array and a real
  //   scratch array (5 doubles); the slow engine's arrays also follow the
  //   FFT length: min, max and correction of each pass and the output min
  //   and max (8 more);
  // - the video processor's overlapping frames, a window apart over the
  //   block (the window at least half the FFT), and as many averaged runs,
  //   an FFT length of doubles each;
  // - captured samples, complex doubles: the midrange engine holds every
  //   step of a sweep twice (one sweep filling while the other is
  //   processed), a block a step; the slow engine one block and a stream
  //   packet, and each pass's tuner a block of phasors.
  constexpr double kDouble = sizeof(double);
  constexpr double kComplex = 2 * sizeof(double);
  const double bins = std::max(fftLength, 1);
  const double block = blockLength;
  const double points = settings.span / (kSampleRateHz / bins);
  const double frames = std::floor(16.0 * std::max(block - bins, 0.0) / bins) + 1.0;
  double bytes = bins * 5 * kDouble + 2.0 * frames * bins * kDouble;
  switch (kind) {
    case EngineKind::kFast:
      bytes += points * 4 * kDouble;
      break;
    case EngineKind::kMidrange: {
      MidrangeSweepPlan plan;
      if (!PlanMidrangeSweep(fftLength, kSampleRateHz, settings.startFreq, settings.stopFreq, settings.reject,
                            &plan)) {
        return false;
      }
      bytes += points * 8 * kDouble + 2.0 * plan.totalSteps * block * kComplex;
      break;
    }
    case EngineKind::kSlow:
      bytes += bins * 8 * kDouble + (3.0 * block + DeviceInterface::kStreamPacketSamples) * kComplex;
      break;
    default:
      return true;  // the broadband engine's points are the unit's detector segments
  }
  return instrument::PlanFits(points, points > 0.0 ? bytes / points : bytes);
}

std::optional<SweepTransforms> MakeSweepTransforms(const Settings& settings, EngineKind kind) {
  SweepTransforms made;
  const bool fast = kind == EngineKind::kFast;
  made.fft = std::make_unique<FFT>(settings.rbw, settings.rbwShape, kSampleRateHz, settings.procUnits, false, fast);
  const VideoPlan plan = PlanVideo(kind, settings.rbw, settings.vbw, made.fft->fftSize);
  if (!SweepPlanFits(settings, kind, made.fft->fftSize, plan.blockLength)) return std::nullopt;
  made.ratioCapped = plan.ratioCapped;
  made.video =
      std::make_unique<VideoProc>(made.fft.get(), settings.detector, plan.ratio, plan.blockLength, plan.skip256);
  return made;
}

}  // namespace kq
