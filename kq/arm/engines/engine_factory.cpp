/*
 * Ties each ARM engine class to its kind and hands both, with the host, to one shared builder
 * template. The four functions have the same signature, so a set-up can keep a pointer to
 * whichever it chooses and call it later.
 */
#include "kq/arm/engines/engine_factory.h"

#include <utility>

#include "kq/arm/engines/broadband_sweep/broadband_sweep_engine.h"
#include "kq/arm/engines/engine_factory_test_hooks.h"
#include "kq/arm/engines/fast_sweep/fast_sweep_engine.h"
#include "kq/arm/engines/iq/iq_engine.h"
#include "kq/arm/engines/slow_sweep/slow_sweep_engine.h"
#include "kq/engines/basic_engine_builder.h"

namespace kqarm {

using Builder = kq::BasicEngineBuilder<EngineInterface, EngineKind>;

// Goes to the same Builder instantiation as the four functions below, so one maker serves every
// kind.
void SetEngineMakerForTesting(EngineMaker maker) { Builder::SetMakerForTesting(std::move(maker)); }

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineHost& host) {
  return Builder::Build<BroadbandSweepEngine>(EngineKind::kBroadband, host);
}

std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineHost& host) {
  return Builder::Build<FastSweepEngine>(EngineKind::kFast, host);
}

std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineHost& host) {
  return Builder::Build<SlowSweepEngine>(EngineKind::kSlow, host);
}

std::unique_ptr<EngineInterface> BuildIQEngine(const EngineHost& host) {
  return Builder::Build<IQEngine>(EngineKind::kIQ, host);
}

}  // namespace kqarm
