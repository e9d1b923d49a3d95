// Initiate: the set-up of each mode and the engine it builds.

#include <algorithm>
#include <optional>
#include <utility>

#include "kq/core/device/kq_device.h"
#include "kq/core/model/streams.h"
#include "kq/engines/audio/audio_plan.h"
#include "kq/engines/iq/iq_plan.h"
#include "kq/engines/sweep_plan.h"
#include "kq/engines/realtime/realtime_image_plan.h"
#include "kq/engines/tg_sweep/tg_sweep_plan.h"

namespace kq {
namespace {

// A unit's timebase ratio lies within parts per million of 1. The setter
// takes any value; beyond a factor of two the frequencies a plan tunes and
// the counts it derives from them (1e300 makes them 0, 1e-300 infinite) no
// longer fit its arithmetic, so no mode is set up on such a ratio.
constexpr double kLowestUsableTimebaseRatio = 0.5;
constexpr double kHighestUsableTimebaseRatio = 2.0;

// The builder of the fast, midrange or slow engine the sweep choice names
// (the broadband engine has a set-up of its own).
EngineBuilder SweepEngineBuilder(EngineKind kind) {
  switch (kind) {
    case EngineKind::kFast:
      return BuildFastSweepEngine;
    case EngineKind::kMidrange:
      return BuildMidrangeSweepEngine;
    default:
      return BuildSlowSweepEngine;
  }
}

}  // namespace

kqStatus Device::Initiate(int mode, const Settings* settings, int /*flag*/) {
  Abort();
  settings_ = *settings;
  if (mode == kModeIdle) return kqNoError;
  const DeviceCorr* model = corrections_.Model();
  const double ratio = model != nullptr ? model->TimeBaseRatio() : 1.0;
  if (!(ratio >= kLowestUsableTimebaseRatio && ratio <= kHighestUsableTimebaseRatio)) return kqInvalidParameterErr;
  switch (mode) {
    case kModeSweep:
      return ConfigureSweep();
    case kModeRealTime:
      return ConfigureRealTime();
    case kModeIQ:
      return ConfigureIQStream();
    case kModeAudio:
      return ConfigureAudio();
    case kModeTgSweep:
      return ConfigureTGSweep();
    default:
      return kqInvalidParameterErr;
  }
}

kqStatus Device::ConfigureSweep() {
  const SweepChoice choice = ChooseSweepEngine(settings_, info_.deviceType);
  if (choice.kind == EngineKind::kBroadband) return ConfigureBroadbandSweep();
  settings_.rbw = choice.rbw;
  settings_.vbw = choice.vbw;
  kqStatus status = choice.rbwClamped ? kqBandwidthClamped : kqNoError;
  std::optional<SweepTransforms> transforms = MakeSweepTransforms(settings_, choice.kind);
  if (!transforms) {
    DestroyEngine();
    return kqInvalidParameterErr;
  }
  if (transforms->ratioCapped) status = kqBandwidthClamped;
  fft_ = std::move(transforms->fft);
  video_ = std::move(transforms->video);
  return StartEngine(SweepEngineBuilder(choice.kind), kModeSweep, status);
}

kqStatus Device::ConfigureBroadbandSweep() { return StartEngine(BuildBroadbandSweepEngine, kModeSweep, kqNoError); }

kqStatus Device::ConfigureRealTime() {
  const RealTimeBandwidths plan = PlanRealTimeBandwidths(settings_.rbw, settings_.span);
  settings_.rbw = plan.rbw;
  if (!plan.spanFits) return kqInvalidParameterErr;
  usb_.QuickSetLO(settings_.centerFreq + kNominalIFHz, -1);
  fft_ = MakeRealTimeFFT(settings_.rbw);
  sweepInfo_.sweepLength = fft_->fftSize;
  return StartEngine(BuildRealTimeImageEngine, kModeRealTime, plan.rbwClamped ? kqBandwidthClamped : kqNoError);
}

kqStatus Device::ConfigureIQStream() {
  // The setter admits every decimation this build serves.
  const std::optional<StreamSetup> plan = PlanIQStream(settings_, Settings::kMaxIQDecimationLog2);
  if (!plan) return kqInvalidParameterErr;
  ApplyStreamSetup(*plan);
  // GetIQ(double*) widens one packet of floats: its buffer is taken here,
  // not per fetch.
  // Zeroed, so that a fetch that delivers nothing widens zeros, never
  // whatever the memory held.
  iqWidening_ = AlignedArray<float>(2 * (kIQPacketSamples >> settings_.iqDecimationLog2));
  std::fill_n(iqWidening_.get(), iqWidening_.size(), 0.0f);
  return StartEngine(BuildIQEngine, kModeIQ, kqNoError);
}

kqStatus Device::ConfigureAudio() {
  const std::optional<StreamSetup> plan = PlanAudioStream(settings_);
  if (!plan) return kqInvalidParameterErr;
  ApplyStreamSetup(*plan);
  return StartEngine(BuildAudioEngine, kModeAudio, kqNoError);
}

kqStatus Device::ConfigureTGSweep() {
  const TgSpectrumPlan plan = PlanTgSpectrum(settings_.span);
  SweepTransforms transforms = MakeTgTransforms(plan, settings_.procUnits);
  fft_ = std::move(transforms.fft);
  video_ = std::move(transforms.video);
  return StartEngine(BuildTGSweepEngine, kModeTgSweep, kqNoError);
}

}  // namespace kq
