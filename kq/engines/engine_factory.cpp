#include "kq/engines/engine_factory.h"

#include <utility>

#include "kq/engines/engine_factory_test_hooks.h"

namespace kq {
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
  // Each kind's case is added here as its engine lands in engines/<kind>.
  return nullptr;
}

kqStatus FetchIQPacket(SweepEngine& /*engine*/, kqIQPacket* /*packet*/) {
  // No engine of the library streams I/Q yet, so none is an I/Q engine.
  return kqDeviceNotConfiguredErr;
}

}  // namespace kq
