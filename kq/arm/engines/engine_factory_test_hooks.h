#pragma once

// Test-only: engines of the test's own making in place of the library's, so
// that the device's set-ups, fetches and statuses can be checked with an
// engine whose answers the test controls. Not thread-safe: set it while no
// device initiates.

#include "kq/arm/engines/engine_factory.h"
#include "kq/engines/basic_engine_builder.h"

namespace kqarm {

using EngineMaker = kq::BasicEngineMaker<EngineInterface, EngineKind>;

// An empty maker restores the library's engines.
void SetEngineMakerForTesting(EngineMaker maker);

}  // namespace kqarm
