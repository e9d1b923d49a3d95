#pragma once

// The one place the ARM device's set-ups build their engines: a builder per
// engine kind, on the pointers the device hands every engine (FFT and
// VideoProc may be null for an engine that uses none). Engines start their
// threads in their constructors, so whatever is returned is already
// measuring.

#include <memory>

#include "kq/arm/engines/shared/engine_interface.h"

namespace kqarm {

// The engines by kind: the sweep choice names its engine by it, and a test's
// maker (engine_factory_test_hooks.h) is told which engine it stands in for.
enum class EngineKind { kBroadband, kFast, kSlow, kIQ };

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                           Corrections* corrections, VideoProc* video,
                                                           SweepInfo* info);
std::unique_ptr<EngineInterface> BuildFastSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                      Corrections* corrections, VideoProc* video, SweepInfo* info);
std::unique_ptr<EngineInterface> BuildSlowSweepEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                                      Corrections* corrections, VideoProc* video, SweepInfo* info);
std::unique_ptr<EngineInterface> BuildIQEngine(Settings* settings, FFT* fft, USBInterface* usb,
                                               Corrections* corrections, VideoProc* video, SweepInfo* info);

// Any of the builders above, for a set-up that chooses among them.
using EngineBuilder = decltype(&BuildSlowSweepEngine);

}  // namespace kqarm
