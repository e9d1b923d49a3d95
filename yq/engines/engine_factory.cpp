// The plans of the modes yqConfigure admits, and of the audio and real-time
// modes, whose engines are built here although the gate does not admit them.

#include "yq/engines/engine_factory.h"

#include <exception>

#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_trigger_reader.h"
#include "yq/engines/audio/audio_plan.h"
#include "yq/engines/iq/iq_engine.h"
#include "yq/engines/iq/iq_plan.h"
#include "yq/engines/realtime/realtime_plan.h"
#include "yq/engines/sweep/sweep_engine.h"
#include "yq/engines/sweep/sweep_plan.h"
#include "instrument/engines/engine_build.h"

namespace yq {

YqStatus BuildSweepEngine(YqEngineHost& host, const YqPlanDevice& device, YqSweepSettings& settings,
                          SweepBinOffsets& offsets, std::unique_ptr<YqSweepEngine>& engine) {
  engine.reset();
  SweepSetup setup;
  YqCommand commands;
  YqStatus status = BuildSweepPlan(settings, device, host.Corrections(), host.FrontEnd(), setup, commands, offsets);
  std::unique_ptr<EngineSweep> sweep;
  if (status == yqNoError) status = EngineSweep::Create(host, settings, setup, commands, sweep);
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

YqStatus BuildAudioEngine(YqEngineHost& host, const YqPlanDevice& device, YqIQSettings& iqSettings,
                          const YqAudioSettings& audioSettings, std::unique_ptr<YqIQEngine>& iqEngine,
                          std::unique_ptr<EngineAudio>& audioEngine) {
  // The old audio engine reads from the I/Q engine the plan replaces.
  audioEngine.reset();
  PlanAudioIQ(audioSettings, iqSettings);
  const YqStatus planned = BuildIQStreamingEngine(host, device, iqSettings, iqEngine);
  return BuildAudioOverIQ(planned, iqEngine, audioSettings, audioEngine,
                          instrument::EngineBuildStatuses{yqNoError, yqAllocationErr, yqInvalidConfigurationErr});
}

YqStatus BuildRealTimeEngine(YqEngineHost& host, const YqPlanDevice& device, YqRealTimeSettings& settings,
                             std::unique_ptr<EngineRealTime>& engine) {
  engine.reset();
  YqRealTimePlan plan;
  BuildRealTimePlan(settings, device, host.Corrections(), host.FrontEnd(), plan);
  host.TriggerReader().Configure(1);
  host.GPSReader().Configure(1);
  try {
    engine = std::make_unique<EngineRealTime>(host, settings, plan);
  } catch (const std::exception&) {
    return yqAllocationErr;
  }
  return yqNoError;
}

}  // namespace yq
