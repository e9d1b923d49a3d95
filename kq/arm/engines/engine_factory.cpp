#include "kq/arm/engines/engine_factory.h"

#include <utility>

#include "kq/arm/engines/broadband_sweep/broadband_sweep_engine.h"
#include "kq/arm/engines/engine_factory_test_hooks.h"
#include "kq/arm/engines/fast_sweep/fast_sweep_engine.h"
#include "kq/arm/engines/iq/iq_engine.h"
#include "kq/arm/engines/slow_sweep/slow_sweep_engine.h"
#include "kq/engines/engine_table.h"

namespace kqarm {

using kq::EngineOfKind;
using Engines = kq::EngineTable<EngineInterface, EngineKind,
                                EngineOfKind<EngineKind::kBroadband, BroadbandSweepEngine>,
                                EngineOfKind<EngineKind::kFast, FastSweepEngine>,
                                EngineOfKind<EngineKind::kSlow, SlowSweepEngine>,
                                EngineOfKind<EngineKind::kIQ, IQEngine>>;

void SetEngineMakerForTesting(EngineMaker maker) { Engines::SetMakerForTesting(std::move(maker)); }

std::unique_ptr<EngineInterface> BuildEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info) {
  return Engines::Make(kind, settings, fft, usb, corrections, video, info);
}

}  // namespace kqarm
