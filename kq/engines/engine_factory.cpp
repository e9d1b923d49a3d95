#include "kq/engines/engine_factory.h"

#include <utility>

#include "kq/engines/audio/audio_engine.h"
#include "kq/engines/broadband/broadband_sweep_engine.h"
#include "kq/engines/engine_factory_test_hooks.h"
#include "kq/engines/engine_maker_hook.h"
#include "kq/engines/fast/fast_sweep_engine.h"
#include "kq/engines/iq/iq_engine.h"
#include "kq/engines/midrange/midrange_sweep_engine.h"
#include "kq/engines/realtime/realtime_image_engine.h"
#include "kq/engines/slow/slow_sweep_engine.h"
#include "kq/engines/tg/tg_sweep.h"

namespace kq {

using TestMaker = EngineMakerHook<EngineMaker>;

void SetEngineMakerForTesting(EngineMaker maker) { TestMaker::Set(std::move(maker)); }

std::unique_ptr<SweepEngine> MakeEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info) {
  if (const EngineMaker& maker = TestMaker::Get()) {
    return maker(kind, settings, fft, usb, corrections, video, info);
  }
  switch (kind) {
    case EngineKind::kBroadband:
      return std::make_unique<BroadbandSweepEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kFast:
      return std::make_unique<FastSweepEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kSlow:
      return std::make_unique<SlowSweepEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kMidrange:
      return std::make_unique<MidrangeSweepEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kRealTime:
      return std::make_unique<RealTimeImageEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kIQ:
      return std::make_unique<IQEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kAudio:
      return std::make_unique<AudioEngine>(settings, fft, usb, corrections, video, info);
    case EngineKind::kTgSweep:
      return std::make_unique<TGSweep>(settings, fft, usb, corrections, video, info);
  }
  return nullptr;
}

kqStatus FetchIQPacket(SweepEngine& engine, kqIQPacket* packet) {
  auto* iq = dynamic_cast<IQEngine*>(&engine);
  if (!iq) return kqDeviceNotConfiguredErr;
  return iq->GetIQ(packet);
}

}  // namespace kq
