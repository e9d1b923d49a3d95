// The plans of the modes yqConfigure admits, and the engines built on them.

#include "yq/engines/engine_factory.h"

#include "yq/engines/sweep/engine_sweep.h"
#include "yq/engines/sweep/sweep_plan.h"

namespace {

// Stand-in until I/Q streaming is part of the library: the mode can be
// configured, and every data request answers that it delivers nothing.
class PendingIQEngine final : public YqIQEngine {
 public:
  YqStatus GetIQ(void*, int, double*, int, int64_t*, YqBool, int*, int*) override {
    return yqInvalidConfigurationErr;
  }
  float GetIQScalar() const override { return 1.0f; }
};

}  // namespace

YqStatus BuildSweepEngine(YqEngineHost& host, const YqPlanDevice& device, YqSweepSettings& settings,
                          SweepBinOffsets& offsets, std::unique_ptr<YqSweepEngine>& engine) {
  engine.reset();
  SweepSetup setup;
  YqCommand commands;
  BuildSweepPlan(settings, device, host.Corrections(), host.FrontEnd(), setup, commands, offsets);
  std::unique_ptr<EngineSweep> sweep;
  const YqStatus status = EngineSweep::Create(host, settings, setup, commands, sweep);
  if (status != yqNoError) {
    offsets.Clear();
    return status;
  }
  engine = std::move(sweep);
  return yqNoError;
}

YqStatus BuildIQStreamingEngine(YqEngineHost& /*host*/, const YqPlanDevice& /*device*/, YqIQSettings& /*settings*/,
                                std::unique_ptr<YqIQEngine>& engine) {
  engine.reset();
  engine = std::make_unique<PendingIQEngine>();
  return yqNoError;
}
