// The plans of the modes yqConfigure admits, and the engines built on them.

#include "yq/engines/engine_factory.h"

#include "yq/core/aux/aux_reader_gps.h"
#include "yq/core/aux/aux_reader_trigger.h"
#include "yq/engines/iq/engine_iq.h"
#include "yq/engines/iq/iq_plan.h"
#include "yq/engines/sweep/engine_sweep.h"
#include "yq/engines/sweep/sweep_plan.h"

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

YqStatus BuildIQStreamingEngine(YqEngineHost& host, const YqPlanDevice& device, YqIQSettings& settings,
                                std::unique_ptr<YqIQEngine>& engine) {
  engine.reset();
  IQPlan plan;
  BuildIQPlan(settings, device, host.Corrections(), host.FrontEnd(), plan);
  // The readers place triggers and times by the unit's pipeline delay.
  host.TriggerReader().Configure(plan.hwDecimation);
  host.GPSReader().Configure(plan.hwDecimation);
  std::unique_ptr<EngineIQ> iq;
  const YqStatus status = EngineIQ::Create(host, settings, plan, iq);
  if (status != yqNoError) return status;
  engine = std::move(iq);
  return yqNoError;
}
