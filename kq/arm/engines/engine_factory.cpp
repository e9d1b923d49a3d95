#include "kq/arm/engines/engine_factory.h"

#include <utility>

#include "kq/arm/engines/engine_factory_test_hooks.h"

namespace kqarm {
namespace {

EngineMaker& TestMaker() {
  static EngineMaker maker;
  return maker;
}

}  // namespace

void SetEngineMakerForTesting(EngineMaker maker) { TestMaker() = std::move(maker); }

std::unique_ptr<SweepEngine> MakeEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info) {
  if (TestMaker()) return TestMaker()(kind, settings, fft, usb, corrections, video, info);
  switch (kind) {
    case EngineKind::kBroadband:
    case EngineKind::kFast:
    case EngineKind::kSlow:
    case EngineKind::kIQ:
      break;
  }
  return nullptr;
}

}  // namespace kqarm
