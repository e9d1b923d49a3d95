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

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                           Corrections* corrections, VideoProc* video,
                                                           SweepInfo* info) {
  return Builder::Build<BroadbandSweepEngine>(EngineKind::kBroadband, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildFastSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                      Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Builder::Build<FastSweepEngine>(EngineKind::kFast, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildMidrangeSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                          Corrections* corrections, VideoProc* video,
                                                          SweepInfo* info) {
  return Builder::Build<MidrangeSweepEngine>(EngineKind::kMidrange, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildSlowSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                      Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Builder::Build<SlowSweepEngine>(EngineKind::kSlow, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildRealTimeImageEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                          Corrections* corrections, VideoProc* video,
                                                          SweepInfo* info) {
  return Builder::Build<RealTimeImageEngine>(EngineKind::kRealTime, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildIQEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                               Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Builder::Build<IQEngine>(EngineKind::kIQ, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildAudioEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                  Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Builder::Build<AudioEngine>(EngineKind::kAudio, settings, fft, usb, corrections, video, info);
}

std::unique_ptr<EngineInterface> BuildTGSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                    Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Builder::Build<TGSweepEngine>(EngineKind::kTgSweep, settings, fft, usb, corrections, video, info);
}

kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet) {
  auto* iq = dynamic_cast<IQEngine*>(&engine);
  if (!iq) return kqDeviceNotConfiguredErr;
  return iq->GetIQ(packet);
}

}  // namespace kq
