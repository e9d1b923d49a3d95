/*
 * Routes each request for a measurement engine to the plan function for that mode and leaves the
 * result in a slot typed by the engine's interface. Sweep, audio, segmented, sweep-list and
 * full-band builds go through Install, which destroys the old engine before the plan runs. The I/Q
 * and real-time builds hand the caller's slot straight to the plan, and the custom-data engine has
 * no plan and is constructed here. Nothing is kept between calls: the state lives in the slots and
 * records passed in.
 */
#include "zr/engines/engine_factory.h"

#include <exception>
#include <utility>

#include "zr/engines/audio/audio_engine.h"
#include "zr/engines/custom_data/custom_data_engine.h"
#include "zr/engines/full_band_stepped/full_band_stepped_engine.h"
#include "zr/engines/full_band_stepped/full_band_stepped_plan.h"
#include "zr/engines/segmented_iq/segmented_iq_engine.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/engines/sweep/sweep_engine.h"
#include "zr/engines/fast_sweep/fast_sweep_engine.h"
#include "zr/engines/narrow_sweep/narrow_sweep_engine.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_normal.h"

namespace zr {

namespace {

// Runs a plan that builds its own kind of engine and hands it on as the
// slot's interface. The slot is emptied first: the old engine's threads use
// the transport the plan is about to use.
template <typename Engine, typename Interface, typename Plan>
ZrStatus Install(std::unique_ptr<Interface>& slot, Plan&& plan) {
  slot.reset();
  // The plans fill a pointer to the concrete engine while the slot holds the interface, so the
  // result is built in this local and converted on the move below. If the plan throws, the slot
  // stays empty.
  std::unique_ptr<Engine> engine;
  const ZrStatus status = std::forward<Plan>(plan)(engine);
  // Moved whatever the status is: a warning such as 5 can come with a usable engine, and a plan
  // that built none leaves null here. Callers therefore must not take every nonzero status for an
  // empty slot.
  slot = std::move(engine);
  return status;
}

}  // namespace

ZrStatus BuildSweepEngine(SweepPlanKind kind, SweepPlanDevice& device, ZrSweepSettings& settings,
                          SweepEngineHost& host, DeviceInterface& transport,
                          std::unique_ptr<SweepEngineInterface>& engine) {
  switch (kind) {
    case SweepPlanKind::kFast:
      return Install<FastSweepEngine>(engine, [&](auto& built) {
        return BuildFastSweepEngineFromPlan(device, settings, host, transport, built);
      });
    case SweepPlanKind::kNarrow:
      return Install<NarrowSweepEngine>(engine, [&](auto& built) {
        return BuildNarrowSweepEngineFromPlan(device, settings, host, transport, built);
      });
    case SweepPlanKind::kNormal:
      // Leaves the switch for the shared return below, which also serves any value outside the
      // enumerators.
      break;
  }
  return Install<SweepEngine>(engine, [&](auto& built) {
    return BuildSweepEngineFromPlan(device, settings, host, transport, built);
  });
}

ZrStatus BuildIQEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                       IQEngineHost& host, IQSettings& settings, std::unique_ptr<IQEngineInterface>& engine) {
  // No Install here: this function does not empty the slot, so when the old engine goes is up to
  // the plan.
  if (device.IsNetworked()) return BuildIQNetworkEngineFromPlan(device, gpioSwitching, host, settings, engine);
  return BuildIQUSBEngineFromPlan(device, gpioSwitching, host, settings, engine);
}

ZrStatus BuildHWRealTimeEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeEngineInterface>& engine) {
  return BuildHWRealTimeEngineFromPlan(device, host, transport, settings, engine);
}

ZrStatus BuildSWRealTimeEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeEngineInterface>& engine) {
  return BuildSWRealTimeEngineFromPlan(device, host, transport, settings, engine);
}

ZrStatus BuildAudioEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, IQEngineHost& host,
                          IQSettings& iqSettings, const AudioSettings& audioSettings,
                          std::unique_ptr<IQEngineInterface>& iqEngine,
                          std::unique_ptr<AudioEngineInterface>& audioEngine) {
  // Only the audio slot is managed by Install. iqEngine goes to the plan by reference, so after a
  // failure it holds whatever the plan left there.
  return Install<AudioEngine>(audioEngine, [&](auto& built) {
    return BuildAudioEngineFromPlan(device, gpioSwitching, host, iqSettings, audioSettings, iqEngine, built);
  });
}

ZrStatus BuildSegmentedIQEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                                const SegIQSettings& settings, std::unique_ptr<SegmentedIQEngineInterface>& engine) {
  return Install<SegmentedIQEngine>(engine, [&](auto& built) {
    return BuildSegmentedIQEngineFromPlan(device, host, transport, settings, built);
  });
}

ZrStatus BuildIQSweepListEngine(bool networked, const SweepPlanDevice& device, SweepEngineHost& host,
                                DeviceInterface& transport, const IQSweepListSettings& settings,
                                std::unique_ptr<IQSweepListEngineInterface>& engine) {
  return Install<IQSweepListEngine>(engine, [&](auto& built) {
    // The link is the caller's flag, not device.IsNetworked() as in BuildIQEngine.
    return networked ? BuildIQSweepListEngineFromNetPlan(device, host, transport, settings, built)
                     : BuildIQSweepListEngineFromUSBPlan(device, host, transport, settings, built);
  });
}

ZrStatus BuildCustomDataEngine(DeviceInterface& transport, std::unique_ptr<CustomDataEngineInterface>& engine) {
  // Must come before make_unique: assigning alone would construct the new engine, whose work
  // thread sends on slot 0 of the transport, while the old one could still have a transfer pending
  // there.
  engine.reset();
  try {
    engine = std::make_unique<CustomDataEngine>(transport);
  } catch (const std::exception&) {
    // Covers both failed memory and std::system_error from starting the thread; the assignment
    // never happened, so the slot is still empty.
    return zrAllocationErr;
  }
  return zrNoError;
}

ZrStatus CheckFullBandSteps(ZrDeviceType type, std::span<const ZrFullBandStep> steps) {
  // The count is tested first, so FullBandStepsValid never sees an empty or oversized list.
  if (steps.empty() || steps.size() > static_cast<size_t>(kMaxFullBandSteps)) return zrInvalidParameterErr;
  return FullBandStepsValid(type, steps) ? zrNoError : zrInvalidParameterErr;
}

ZrStatus BuildFullBandSteppedEngine(const SweepPlanDevice& device, const FullBandSettings& settings,
                                    std::span<const ZrFullBandStep> steps, DeviceInterface& transport,
                                    std::unique_ptr<FullBandSteppedEngineInterface>& engine) {
  // Run CheckFullBandSteps beforehand: Install drops the old engine before the plan sees the
  // steps, so a list refused only there has already cost the caller that engine.
  return Install<FullBandSteppedEngine>(engine, [&](auto& built) {
    return BuildFullBandSteppedEngineFromPlan(device, settings, steps, transport, built);
  });
}

}  // namespace zr
