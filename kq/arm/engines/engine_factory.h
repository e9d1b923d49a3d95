#pragma once

// The one place the ARM device's set-ups build their engines. Engines start
// their threads in their constructors, so whatever is returned is already
// measuring.

#include <memory>

#include "kq/arm/engines/shared/engine_interface.h"

namespace kqarm {

enum class EngineKind { kBroadband, kFast, kSlow, kIQ };

// The engine of this kind on these pointers (FFT and VideoProc may be null).
std::unique_ptr<EngineInterface> BuildEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info);

}  // namespace kqarm
