#include "kq/arm/engines/engine_factory.h"

#include <utility>

#include "kq/arm/engines/broadband/broadband_sweep_engine.h"
#include "kq/arm/engines/engine_factory_test_hooks.h"
#include "kq/arm/engines/fast/fast_sweep_engine.h"
#include "kq/arm/engines/iq/iq_engine.h"
#include "kq/arm/engines/slow/slow_sweep_engine.h"
#include "kq/engines/engine_maker_hook.h"

namespace kqarm {

using TestMaker = kq::EngineMakerHook<EngineMaker>;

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
    case EngineKind::kIQ:
      return std::make_unique<IQEngine>(settings, fft, usb, corrections, video, info);
  }
  return nullptr;
}

}  // namespace kqarm
