/*
 * Builds each kind of engine through one shared Builder, so that callers hold an EngineInterface
 * and need not know the concrete class. The one operation here that depends on the concrete type,
 * fetching an I/Q packet, recovers it with a run-time cast.
 */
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

// The maker goes to the same Builder type that the build functions below use, so one call affects
// them all.
void SetEngineMakerForTesting(EngineMaker maker) { Builder::SetMakerForTesting(std::move(maker)); }

// The class and the kind are paired by hand in each builder and must agree, since a test's maker
// is told only the kind and the host, not the class.
std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineHost& host) {
  return Builder::Build<BroadbandSweepEngine>(EngineKind::kBroadband, host);
}

std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineHost& host) {
  return Builder::Build<FastSweepEngine>(EngineKind::kFast, host);
}

std::unique_ptr<EngineInterface> BuildMidrangeSweepEngine(const EngineHost& host) {
  return Builder::Build<MidrangeSweepEngine>(EngineKind::kMidrange, host);
}

std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineHost& host) {
  return Builder::Build<SlowSweepEngine>(EngineKind::kSlow, host);
}

std::unique_ptr<EngineInterface> BuildRealTimeImageEngine(const EngineHost& host) {
  return Builder::Build<RealTimeImageEngine>(EngineKind::kRealTime, host);
}

std::unique_ptr<EngineInterface> BuildIQEngine(const EngineHost& host) {
  return Builder::Build<IQEngine>(EngineKind::kIQ, host);
}

std::unique_ptr<EngineInterface> BuildAudioEngine(const EngineHost& host) {
  return Builder::Build<AudioEngine>(EngineKind::kAudio, host);
}

std::unique_ptr<EngineInterface> BuildTGSweepEngine(const EngineHost& host) {
  return Builder::Build<TGSweepEngine>(EngineKind::kTgSweep, host);
}

kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet) {
  // The pointer form of the cast yields null for another engine kind instead of throwing, and
  // packet is then left untouched.
  auto* iq = dynamic_cast<IQEngine*>(&engine);
  if (!iq) return kqDeviceNotConfiguredErr;
  return iq->GetIQ(packet);
}

}  // namespace kq
