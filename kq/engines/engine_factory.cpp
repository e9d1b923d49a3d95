#include "kq/engines/engine_factory.h"

#include <utility>

#include "kq/engines/audio/audio_engine.h"
#include "kq/engines/basic_engine_builder.h"
#include "kq/engines/broadband_sweep/broadband_sweep_engine.h"
#include "kq/engines/engine_factory_test_hooks.h"
#include "kq/engines/fast_sweep/fast_sweep_engine.h"
#include "kq/engines/iq/iq_engine.h"
#include "kq/engines/midrange_sweep/midrange_sweep_engine.h"
#include "kq/engines/realtime/realtime_image_engine.h"
#include "kq/engines/slow_sweep/slow_sweep_engine.h"
#include "kq/engines/tg_sweep/tg_sweep_engine.h"

namespace kq {

using Builder = BasicEngineBuilder<EngineInterface, EngineKind>;

void SetEngineMakerForTesting(EngineMaker maker) { Builder::SetMakerForTesting(std::move(maker)); }

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineParts& parts) {
  return Builder::Build<BroadbandSweepEngine>(EngineKind::kBroadband, parts);
}

std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineParts& parts) {
  return Builder::Build<FastSweepEngine>(EngineKind::kFast, parts);
}

std::unique_ptr<EngineInterface> BuildMidrangeSweepEngine(const EngineParts& parts) {
  return Builder::Build<MidrangeSweepEngine>(EngineKind::kMidrange, parts);
}

std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineParts& parts) {
  return Builder::Build<SlowSweepEngine>(EngineKind::kSlow, parts);
}

std::unique_ptr<EngineInterface> BuildRealTimeImageEngine(const EngineParts& parts) {
  return Builder::Build<RealTimeImageEngine>(EngineKind::kRealTime, parts);
}

std::unique_ptr<EngineInterface> BuildIQEngine(const EngineParts& parts) {
  return Builder::Build<IQEngine>(EngineKind::kIQ, parts);
}

std::unique_ptr<EngineInterface> BuildAudioEngine(const EngineParts& parts) {
  return Builder::Build<AudioEngine>(EngineKind::kAudio, parts);
}

std::unique_ptr<EngineInterface> BuildTGSweepEngine(const EngineParts& parts) {
  return Builder::Build<TGSweepEngine>(EngineKind::kTgSweep, parts);
}

kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet) {
  auto* iq = dynamic_cast<IQEngine*>(&engine);
  if (!iq) return kqDeviceNotConfiguredErr;
  return iq->GetIQ(packet);
}

}  // namespace kq
