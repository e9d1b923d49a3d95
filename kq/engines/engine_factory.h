#pragma once

// The one place the device's set-ups build their engines: a builder per
// engine kind, on the device's EngineHost (engine_host.h; FFT and VideoProc
// may be null for an engine that uses none). Engines start their threads in
// their constructors, so whatever is returned is already measuring.

#include <memory>

#include "kq/core/kq_api.h"
#include "kq/engines/basic_engine_builder.h"
#include "kq/engines/shared/engine_interface.h"

namespace kq {

// The engines by kind: the sweep choice names its engine by it, and a test's
// maker (engine_factory_test_hooks.h) is told which engine it stands in for.
enum class EngineKind { kBroadband, kFast, kMidrange, kSlow, kRealTime, kIQ, kAudio, kTgSweep };

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildMidrangeSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildRealTimeImageEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildIQEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildAudioEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildTGSweepEngine(const EngineHost& host);

// Any of the builders above, for a set-up that chooses among them.
using EngineBuilder = decltype(&BuildSlowSweepEngine);

// One I/Q packet from an I/Q streaming engine; -6 when `engine` is another kind.
kqStatus FetchIQPacket(EngineInterface& engine, kqIQPacket* packet);

}  // namespace kq
