#pragma once

// Which sweep engine this build runs for a sweep, and the FFT and video
// processor it is built on: pure arithmetic on the settings, so that the
// choice can be checked without a unit. The broadband rule is the kq
// library's, on KQ30 models only; there is no midrange engine, and the slow
// and fast engines clamp the RBW into ranges of their own.

#include <memory>

#include "kq/arm/engines/engine_factory.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"
#include "kq/core/settings/settings.h"

namespace kqarm {

struct SweepChoice {
  EngineKind kind = EngineKind::kSlow;
  double rbw = 0.0;         // the RBW the engine runs with, Hz
  bool rbwClamped = false;  // rbw differs from the configured one
};

// The engine for these settings on this device type (1..4). Broadband keeps
// the configured RBW; slow and fast clamp it into their range.
SweepChoice ChooseSweepEngine(const Settings& settings, int deviceType);

struct VideoPlan {
  double ratio = 1.0;    // frames averaged per point
  int blockLength = 16;  // samples per block
};

// The video processor of a slow or fast sweep with the engine's RBW, the
// configured VBW and the FFT length N.
VideoPlan PlanVideo(EngineKind kind, double rbw, double vbw, int fftLength);

// The FFT and video processor a sweep engine runs on.
struct SweepTransforms {
  std::unique_ptr<FFT> fft;
  std::unique_ptr<VideoProc> video;
};

// Those of a slow or fast sweep, from the settings as the choice left them
// (its RBW): the RBW's single-precision transform and the video processor
// PlanVideo sizes over it.
SweepTransforms MakeSweepTransforms(const Settings& settings, EngineKind kind);

}  // namespace kqarm
