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

namespace {

// Runs a plan that builds its own kind of engine and hands it on as the
// slot's interface. The slot is emptied first: the old engine's threads use
// the transport the plan is about to use.
template <typename Engine, typename Interface, typename Plan>
ZrStatus Install(std::unique_ptr<Interface>& slot, Plan&& plan) {
  slot.reset();
  std::unique_ptr<Engine> engine;
  const ZrStatus status = std::forward<Plan>(plan)(engine);
  slot = std::move(engine);
  return status;
}

}  // namespace

ZrStatus BuildSweepEngine(SweepPlanKind kind, SweepPlanDevice& device, ZrSweepSettings& settings,
                          SweepDevice& host, DeviceInterface& transport, std::unique_ptr<SweepEngine>& engine) {
  switch (kind) {
    case SweepPlanKind::kFast:
      return Install<EngineSweepFast>(engine, [&](auto& built) {
        return ConfigureSweepFast(device, settings, host, transport, built);
      });
    case SweepPlanKind::kNarrow:
      return Install<EngineSweepNarrow>(engine, [&](auto& built) {
        return ConfigureSweepNarrow(device, settings, host, transport, built);
      });
    case SweepPlanKind::kNormal:
      break;
  }
  return Install<EngineSweepController>(engine, [&](auto& built) {
    return ConfigureSweepNormal(device, settings, host, transport, built);
  });
}

ZrStatus BuildIQStreamingEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                IQEngineHost& host, ZrIQSettings& settings, std::unique_ptr<IQInterface>& engine) {
  if (device.IsNetworked()) return ConfigureIQStreamingNet(device, gpioSwitching, host, settings, engine);
  return ConfigureIQStreamingUSB(device, gpioSwitching, host, settings, engine);
}

ZrStatus BuildRealTimeHWEngine(const SweepPlanDevice& device, SweepDevice& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeInterface>& engine) {
  return ConfigureRealTimeHW(device, host, transport, settings, engine);
}

ZrStatus BuildRealTimeSWEngine(const SweepPlanDevice& device, SweepDevice& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeInterface>& engine) {
  return ConfigureRealTimeSW(device, host, transport, settings, engine);
}

ZrStatus BuildAudioEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, IQEngineHost& host,
                          ZrIQSettings& iqSettings, const ZrAudioSettings& audioSettings,
                          std::unique_ptr<IQInterface>& iqEngine, std::unique_ptr<AudioInterface>& audioEngine) {
  return Install<EngineAudio>(audioEngine, [&](auto& built) {
    return ConfigureAudioMode(device, gpioSwitching, host, iqSettings, audioSettings, iqEngine, built);
  });
}

ZrStatus BuildSegmentedIQEngine(const SweepPlanDevice& device, SweepDevice& host, DeviceInterface& transport,
                                const ZrSegIQSettings& settings, std::unique_ptr<SegmentedIQInterface>& engine) {
  return Install<EngineSegmentedIQ>(engine, [&](auto& built) {
    return ConfigureSegmentedIQ(device, host, transport, settings, built);
  });
}

ZrStatus BuildIQSweepListEngine(bool networked, const SweepPlanDevice& device, SweepDevice& host,
                                DeviceInterface& transport, const ZrIQSweepListSettings& settings,
                                std::unique_ptr<IQSweepListInterface>& engine) {
  return Install<EngineIQSweepList>(engine, [&](auto& built) {
    return networked ? ConfigureIQSweepListNet(device, host, transport, settings, built)
                     : ConfigureIQSweepListUSB(device, host, transport, settings, built);
  });
}

ZrStatus BuildCustomDataEngine(DeviceInterface& transport, std::unique_ptr<CustomDataInterface>& engine) {
  engine.reset();
  try {
    engine = std::make_unique<EngineCustom>(transport);
  } catch (const std::exception&) {
    return zrAllocationErr;
  }
  return zrNoError;
}

ZrStatus CheckFullBandSteps(ZrDeviceType type, std::span<const ZrFullBandStep> steps) {
  if (steps.empty() || steps.size() > static_cast<size_t>(kMaxFullBandSteps)) return zrInvalidParameterErr;
  return FullBandStepsValid(type, steps) ? zrNoError : zrInvalidParameterErr;
}

ZrStatus BuildFullBandSteppedEngine(const SweepPlanDevice& device, const ZrFullBandSettings& settings,
                                    std::span<const ZrFullBandStep> steps, DeviceInterface& transport,
                                    std::unique_ptr<FullBandSteppedInterface>& engine) {
  return Install<EngineFullBandStepped>(engine, [&](auto& built) {
    return ConfigureFullBandStepped(device, settings, steps, transport, built);
  });
}
