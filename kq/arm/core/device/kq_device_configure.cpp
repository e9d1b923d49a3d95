// Initiate: the set-ups of the sweep and I/Q modes and the engines they build.

#include <optional>
#include <utility>

#include "kq/engines/iq/iq_plan.h"
#include "kq/arm/core/device/kq_device.h"
#include "kq/arm/engines/sweep_plan.h"
#include "kq/arm/engines/iq/iq_engine.h"

namespace kqarm {
kqStatus Device::Initiate(int mode, const Settings* settings, int /*flag*/) {
  Abort();
  settings_ = *settings;
  switch (mode) {
    case kq::kModeIdle:
      return kqNoError;
    case kq::kModeSweep:
      return ConfigureSweep();
    case kq::kModeIQ:
      return ConfigureIQStream();
    default:
      return kqInvalidParameterErr;
  }
}

kqStatus Device::ConfigureSweep() {
  const SweepChoice choice = ChooseSweepEngine(settings_, info_.deviceType);
  // The broadband engine reads the detector, not spectra: no FFT or video.
  if (choice.kind == EngineKind::kBroadband) return StartEngine(BuildBroadbandSweepEngine, kq::kModeSweep, kqNoError);
  settings_.rbw = choice.rbw;
  SweepTransforms transforms = MakeSweepTransforms(settings_, choice.kind);
  fft_ = std::move(transforms.fft);
  video_ = std::move(transforms.video);
  const EngineBuilder build = choice.kind == EngineKind::kFast ? BuildFastSweepEngine : BuildSlowSweepEngine;
  return StartEngine(build, kq::kModeSweep, choice.rbwClamped ? kqBandwidthClamped : kqNoError);
}

kqStatus Device::ConfigureIQStream() {
  // The digitizer decimates by at most 16 and this build has no host
  // decimator: a finer decimation is a setting it cannot serve.
  const std::optional<kq::StreamSetup> plan = kq::PlanIQStream(settings_, IQEngine::kMaxDecimationLog2);
  if (!plan) return kqInvalidParameterErr;
  ApplyStreamSetup(*plan);
  return StartEngine(BuildIQEngine, kq::kModeIQ, kqNoError);
}

}  // namespace kqarm
