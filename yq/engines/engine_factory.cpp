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

// Each builder drops the engine the caller holds before it plans, so two engines of a mode never
// coexist here. The plan reads the host's corrections and front end and completes the caller's
// settings record, and the engine is then built from that record and the plan. The I/Q and
// real-time builders also set the trigger and GPS readers' decimation before creating the engine;
// audio gets this by going through BuildIQEngine.
YqStatus BuildSweepEngine(EngineHost& host, const SweepPlanDevice& device, SweepSettings& settings,
                          SweepBinOffsets& offsets, std::unique_ptr<SweepEngineInterface>& engine) {
  engine.reset();
  SweepPlan plan;
  YqStatus status = PlanSweep(settings, device, host.Corrections(), host.FrontEnd(), plan, offsets);
  std::unique_ptr<SweepEngine> sweep;
  // Runs only after a good plan, so the check below covers a failure of either step.
  if (status == yqNoError) status = SweepEngine::Create(host, settings, plan.setup, plan.commands, sweep);
  if (status != yqNoError) {
    // The plan may already have filled the offsets when Create fails; they must not outlast the
    // missing engine.
    offsets.Clear();
    return status;
  }
  engine = std::move(sweep);
  return yqNoError;
}

YqStatus BuildIQEngine(EngineHost& host, const SweepPlanDevice& device, IQSettings& settings,
                       std::unique_ptr<IQEngineInterface>& engine) {
  engine.reset();
  IQPlan plan;
  PlanIQ(settings, device, host.Corrections(), host.FrontEnd(), plan);
  // The readers place triggers and times by the unit's pipeline delay.
  host.TriggerReader().Configure(plan.hwDecimation);
  host.GPSReader().Configure(plan.hwDecimation);
  std::unique_ptr<IQEngine> iq;
  const YqStatus status = IQEngine::Create(host, settings, plan, iq);
  if (status != yqNoError) return status;
  engine = std::move(iq);
  return yqNoError;
}

YqStatus BuildAudioEngine(EngineHost& host, const SweepPlanDevice& device, IQSettings& iqSettings,
                          const AudioSettings& audioSettings, std::unique_ptr<IQEngineInterface>& iqEngine,
                          std::unique_ptr<AudioEngine>& audioEngine) {
  // The old audio engine reads from the I/Q engine the plan replaces.
  audioEngine.reset();
  // Must come before BuildIQEngine, which plans from these fields. For CW at 100,000,000 Hz the
  // stream is centred on 100,000,520 Hz.
  PlanAudioIQ(audioSettings, iqSettings);
  const YqStatus planned = BuildIQEngine(host, device, iqSettings, iqEngine);
  return BuildAudioOverIQ(planned, iqEngine, audioSettings, audioEngine,
                          instrument::EngineBuildStatuses{yqNoError, yqAllocationErr, yqInvalidConfigurationErr});
}

YqStatus BuildRealTimeEngine(EngineHost& host, const SweepPlanDevice& device, RealTimeSettings& settings,
                             std::unique_ptr<RealTimeEngine>& engine) {
  engine.reset();
  RealTimePlan plan;
  PlanRealTime(settings, device, host.Corrections(), host.FrontEnd(), plan);
  host.TriggerReader().Configure(1);
  host.GPSReader().Configure(1);
  try {
    engine = std::make_unique<RealTimeEngine>(host, settings, plan);
  } catch (const std::exception&) {
    // The assignment happens only after construction succeeds, so a throw leaves the pointer empty
    // from the reset above.
    return yqAllocationErr;
  }
  return yqNoError;
}

}  // namespace yq
