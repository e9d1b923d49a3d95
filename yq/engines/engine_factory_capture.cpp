// The plans no configuration path selects (the modes the configuration gate
// does not admit, and the narrow sweep), and the engines built on them.

#include <new>
#include <optional>
#include <system_error>

#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_trigger_reader.h"
#include "yq/core/frontend/yq70_tuning.h"
#include "yq/engines/full_band_iq/full_band_iq_engine.h"
#include "yq/engines/full_band_iq/full_band_iq_plan.h"
#include "yq/engines/engine_factory.h"
#include "yq/engines/narrow_sweep/narrow_sweep_engine.h"
#include "yq/engines/narrow_sweep/narrow_sweep_plan.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_engine.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_plan.h"

namespace yq {

namespace {

constexpr int kFullRate = 1;  // the readers' decimation of a full-rate stream

}  // namespace

YqStatus BuildIQSweepListEngine(EngineHost& host, const SweepPlanDevice& device,
                                const IQSweepListSettings& settings, std::unique_ptr<IQSweepListEngine>& engine) {
  engine.reset();
  try {
    IQSweepListPlan plan;
    const YqStatus planned = PlanIQSweepList(settings, device, host.Corrections(), host.FrontEnd(), plan);
    if (planned != yqNoError) return planned;
    host.TriggerReader().Configure(kFullRate);
    host.GPSReader().Configure(kFullRate);

    instrument::IQSweepListOptions options;
    options.complexFloat = settings.dataType == yqDataType32fc;
    options.uncorrected = settings.uncorrected;
    options.dcOffset = kConverterOffset;
    // A packet is taken only when what it asks for still fits the next
    // 1 MiB transfer.
    options.limits.wholePacketsOnly = true;
    engine = std::make_unique<IQSweepListEngine>(host, host.Transport(), IQSweepListPolicy{}, options,
                                                 std::move(plan.steps), plan.list);
    return yqNoError;
  } catch (const std::bad_alloc&) {
    return yqAllocationErr;
  } catch (const std::system_error&) {  // the thread could not be started
    return yqAllocationErr;
  }
}

YqStatus BuildFullBandIQEngine(EngineHost& host, double loFreq, std::unique_ptr<FullBandIQEngine>& engine) {
  engine.reset();
  try {
    const std::optional<CommandList> command = PlanFullBandIQ(loFreq, host.FrontEnd());
    if (!command) return yqInvalidConfigurationErr;
    engine = std::make_unique<FullBandIQEngine>(host.Transport(), *command);
    return yqNoError;
  } catch (const std::bad_alloc&) {
    return yqAllocationErr;
  }
}

YqStatus BuildNarrowSweepEngine(EngineHost& host, const SweepPlanDevice& device, SweepSettings& settings,
                                SweepBinOffsets& offsets, std::unique_ptr<NarrowSweepEngine>& engine) {
  engine.reset();
  try {
    NarrowSweepPlan plan;
    const YqStatus planned =
        PlanNarrowSweep(settings, device, host.Corrections(), host.FrontEnd(), plan, offsets);
    if (planned != yqNoError) return planned;
    engine = std::make_unique<NarrowSweepEngine>(host, settings, plan);
    return yqNoError;
  } catch (const std::bad_alloc&) {
    offsets.Clear();
    return yqAllocationErr;
  }
}

}  // namespace yq
