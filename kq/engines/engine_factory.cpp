#include "kq/engines/engine_factory.h"

#include <utility>

#include "kq/engines/audio/audio_engine.h"
#include "kq/engines/broadband_sweep/broadband_sweep_engine.h"
#include "kq/engines/engine_factory_test_hooks.h"
#include "kq/engines/engine_table.h"
#include "kq/engines/fast_sweep/fast_sweep_engine.h"
#include "kq/engines/iq/iq_engine.h"
#include "kq/engines/midrange_sweep/midrange_sweep_engine.h"
#include "kq/engines/realtime/realtime_image_engine.h"
#include "kq/engines/slow_sweep/slow_sweep_engine.h"
#include "kq/engines/tg_sweep/tg_sweep_engine.h"

namespace kq {

using Engines = EngineTable<EngineInterface, EngineKind,
                            EngineOfKind<EngineKind::kBroadband, BroadbandSweepEngine>,
                            EngineOfKind<EngineKind::kFast, FastSweepEngine>,
                            EngineOfKind<EngineKind::kSlow, SlowSweepEngine>,
                            EngineOfKind<EngineKind::kMidrange, MidrangeSweepEngine>,
                            EngineOfKind<EngineKind::kRealTime, RealTimeImageEngine>,
                            EngineOfKind<EngineKind::kIQ, IQEngine>,
                            EngineOfKind<EngineKind::kAudio, AudioEngine>,
                            EngineOfKind<EngineKind::kTgSweep, TGSweepEngine>>;

void SetEngineMakerForTesting(EngineMaker maker) { Engines::SetMakerForTesting(std::move(maker)); }

std::unique_ptr<EngineInterface> BuildEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Engines::Make(kind, settings, fft, usb, corrections, video, info);
}

kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet) {
  auto* iq = dynamic_cast<IQEngine*>(&engine);
  if (!iq) return kqDeviceNotConfiguredErr;
  return iq->GetIQ(packet);
}

}  // namespace kq
