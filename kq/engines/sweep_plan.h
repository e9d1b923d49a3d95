#pragma once

// Which sweep engine serves a sweep, and the FFT and video processor it is
// built on: pure arithmetic on the settings, so that the choice can be checked
// without a unit.

#include <memory>
#include <optional>

#include "kq/core/model/sampling.h"
#include "kq/core/settings/settings.h"
#include "kq/engines/engine_factory.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"

namespace kq {

struct SweepChoice {
  EngineKind kind = EngineKind::kSlow;
  double rbw = 0.0;          // the RBW the engine runs with, Hz
  bool rbwClamped = false;   // rbw differs from the configured one
  double vbw = 0.0;          // the VBW it runs with: the configured one, raised with a raised slow RBW
};

// A sweep the broadband engine serves: an RBW above 300 kHz over at least
// 200 MHz from 200 MHz on.
bool WantsBroadband(const Settings& settings);

// The engine for these settings on this device type (1..4). Broadband keeps
// the configured RBW; the others clamp it into their range, the slow
// engine's starting at the narrowest RBW its longest transform gives.
SweepChoice ChooseSweepEngine(const Settings& settings, int deviceType);

struct VideoPlan {
  int ratio = 1;             // frames averaged per point: RBW / VBW, rounded
  bool ratioCapped = false;  // ratio lowered to what the engine's block holds
  int blockLength = 512;     // samples per block, a multiple of 512
  bool skip256 = false;      // the first 256 samples of a block are not used
};

// The video processor of a fast, midrange or slow sweep with the engine's RBW,
// the configured VBW and the FFT length N.
VideoPlan PlanVideo(EngineKind kind, double rbw, double vbw, int fftLength);

// Whether a fast, midrange or slow sweep of the settings' span on an FFT of
// fftLength points, capturing blocks of blockLength samples (PlanVideo),
// stays within the plan bound every library applies
// (instrument/base/plan_limits.h): its points lie one FFT bin apart at most,
// and the engine's traces, corrections and captured samples must fit.
bool SweepPlanFits(const Settings& settings, EngineKind kind, int fftLength, int blockLength);

// The FFT and video processor a sweep engine runs on.
struct SweepTransforms {
  std::unique_ptr<FFT> fft;
  std::unique_ptr<VideoProc> video;
  bool ratioCapped = false;  // the video ratio was lowered to what the block holds
};

// Those of a fast, midrange or slow sweep, from the settings as the choice
// left them (its RBW and VBW): the RBW's transform and the video processor
// PlanVideo sizes over it; none when the sweep does not fit (SweepPlanFits).
std::optional<SweepTransforms> MakeSweepTransforms(const Settings& settings, EngineKind kind);

}  // namespace kq
