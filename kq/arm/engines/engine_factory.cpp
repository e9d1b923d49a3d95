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

void SetEngineMakerForTesting(EngineMaker maker) { Builder::SetMakerForTesting(std::move(maker)); }

std::unique_ptr<EngineInterface> BuildBroadbandSweepEngine(const EngineParts& parts) {
  return Builder::Build<BroadbandSweepEngine>(EngineKind::kBroadband, parts);
}

std::unique_ptr<EngineInterface> BuildFastSweepEngine(const EngineParts& parts) {
  return Builder::Build<FastSweepEngine>(EngineKind::kFast, parts);
}

std::unique_ptr<EngineInterface> BuildSlowSweepEngine(const EngineParts& parts) {
  return Builder::Build<SlowSweepEngine>(EngineKind::kSlow, parts);
}

std::unique_ptr<EngineInterface> BuildIQEngine(const EngineParts& parts) {
  return Builder::Build<IQEngine>(EngineKind::kIQ, parts);
}

}  // namespace kqarm
