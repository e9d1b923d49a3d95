// Stand-ins for the sweep and I/Q engines until those are part of the
// library: the mode can be configured, and every data request answers that
// the configuration delivers nothing.

#include "yq/engines/engine_factory.h"

namespace {

class PendingSweepEngine final : public YqSweepEngine {
 public:
  YqStatus StartSweep() override { return yqInvalidConfigurationErr; }
  YqStatus FinishSweep(float*, float*, int64_t*) override { return yqInvalidConfigurationErr; }
};

class PendingIQEngine final : public YqIQEngine {
 public:
  YqStatus GetIQ(void*, int, double*, int, int64_t*, YqBool, int*, int*) override {
    return yqInvalidConfigurationErr;
  }
  float GetIQScalar() const override { return 1.0f; }
};

}  // namespace

YqStatus BuildSweepEngine(YqEngineHost& /*host*/, const YqPlanDevice& /*device*/, YqSweepSettings& /*settings*/,
                          SweepBinOffsets& offsets, std::unique_ptr<YqSweepEngine>& engine) {
  engine.reset();
  offsets.Clear();
  engine = std::make_unique<PendingSweepEngine>();
  return yqNoError;
}

YqStatus BuildIQStreamingEngine(YqEngineHost& /*host*/, const YqPlanDevice& /*device*/, YqIQSettings& /*settings*/,
                                std::unique_ptr<YqIQEngine>& engine) {
  engine.reset();
  engine = std::make_unique<PendingIQEngine>();
  return yqNoError;
}
