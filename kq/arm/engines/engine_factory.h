#pragma once

// The one place the ARM device's set-ups build their engines: a builder per
// engine kind, on the device's EngineHost (engine_host.h; FFT and VideoProc
// may be null for an engine that uses none). Engines start their threads in
// their constructors, so whatever is returned is already measuring.

#include <memory>

#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/engines/basic_engine_builder.h"

namespace kqarm {

// The engines by kind: the sweep choice names its engine by it, and a test's
// maker (engine_factory_test_hooks.h) is told which engine it stands in for.
enum class EngineKind { kBroadband, kFast, kSlow, kIQ };

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineHost& host);
std::unique_ptr<EngineInterface> BuildIQEngine(const EngineHost& host);

// Any of the builders above, for a set-up that chooses among them.
using EngineBuilder = decltype(&BuildSlowSweepEngine);

}  // namespace kqarm
