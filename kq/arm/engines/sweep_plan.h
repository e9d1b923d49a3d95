#pragma once

// Which sweep engine this build runs for a sweep, and the FFT and video
// processor it is built on: pure arithmetic on the settings, so that the
// choice can be checked without a unit. The broadband rule is the kq
// library's, on KQ30 models only; there is no midrange engine, and the slow
// and fast engines clamp the RBW into ranges of their own.

#include "kq/arm/engines/engine_factory.h"
#include "kq/core/settings/settings.h"

namespace kqarm {

// The analyzer's sample rate as this build hands it to the FFT (the single-
// precision value of 486111.111 Hz).
inline constexpr float kSampleRateHz = 486111.125f;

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

}  // namespace kqarm
