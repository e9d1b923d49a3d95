#pragma once

// The one place the device's set-ups build their engines: an engine kind and
// the pointers the device hands every engine. Engines start their threads in
// their constructors, so whatever is returned is already measuring.

#include <memory>

#include "kq/core/kq_api.h"
#include "kq/engines/shared/engine_interface.h"

namespace kq {

enum class EngineKind { kBroadband, kFast, kMidrange, kSlow, kRealTime, kIQ, kAudio, kTgSweep };

// The engine of this kind on these pointers (FFT and VideoProc may be null).
std::unique_ptr<EngineInterface> BuildEngine(EngineKind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                        Corrections* corrections, VideoProc* video, SweepInfo* info);

// One I/Q packet from an I/Q streaming engine; -6 when `engine` is another kind.
kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet);

}  // namespace kq
