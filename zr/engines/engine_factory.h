#pragma once

// The one door through which Device builds its measurement engines. Each
// function runs the plan of one kind of engine on what the device hands it
// (its plan record, the settings record of the mode, itself as the engines'
// host, its transport) and leaves the engine in the device's slot as the
// interface the device keeps; the engine held there before is destroyed
// first. A plan that fails leaves the slot empty (the audio plan excepted,
// which says what it leaves). They run on the caller's thread, while no
// other engine uses the transport, and send what the plans send (the ZR90
// band power, the trigger set-up of the segmented capture).
//
// The statuses are the plans': 0; a warning (5 when the preselector filter
// does not cover the span); -8 for a configuration the plan refuses; -13
// when memory or a thread cannot be had; -6 when the unit did not answer.

#include <memory>
#include <span>

#include "zr/core/settings/device_records.h"
#include "zr/core/settings/settings.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/audio/audio_engine_interface.h"
#include "zr/engines/custom_data/custom_data_engine_interface.h"
#include "zr/engines/full_band_stepped/full_band_stepped_engine_interface.h"
#include "zr/engines/segmented_iq/segmented_iq_engine_interface.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/iq/iq_engine_interface.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine_interface.h"
#include "zr/engines/realtime/realtime_engine_interface.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "zr/engines/sweep/sweep_engine_interface.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

class DeviceInterface;

// The sweep plans: normal (stepped captures), fast (the unit's FFT) and
// narrow span (one capture, decimated).
enum class SweepPlanKind { kNormal, kFast, kNarrow };

// Writes the plan's results into `settings` (and the GPIO states the normal
// and fast plans schedule into *device.gpioWord).
ZrStatus BuildSweepEngine(SweepPlanKind kind, SweepPlanDevice& device, ZrSweepSettings& settings,
                          SweepEngineHost& host, DeviceInterface& transport,
                          std::unique_ptr<SweepEngineInterface>& engine);

// I/Q streaming over the unit's link (network or USB); writes the output
// rate (and a limited bandwidth) into `settings`.
ZrStatus BuildIQEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                       IQEngineHost& host, IQSettings& settings, std::unique_ptr<IQEngineInterface>& engine);

// Real time computed by the unit (spans above 40 MHz) or on the host; the
// plan's results go into `settings`.
ZrStatus BuildHWRealTimeEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeEngineInterface>& engine);
ZrStatus BuildSWRealTimeEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                               ZrRealTimeSettings& settings, std::unique_ptr<RealTimeEngineInterface>& engine);

// Audio: retunes `iqSettings` to the audio stream, builds the I/Q engine it
// reads into `iqEngine` and the audio engine into `audioEngine` (the old
// audio engine goes first: it reads from the I/Q engine being replaced).
// A failed I/Q plan returns its status with no audio engine.
ZrStatus BuildAudioEngine(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, IQEngineHost& host,
                          IQSettings& iqSettings, const AudioSettings& audioSettings,
                          std::unique_ptr<IQEngineInterface>& iqEngine,
                          std::unique_ptr<AudioEngineInterface>& audioEngine);

// Segmented capture: sends the trigger set-up and the tuning, reads the
// unit's segment bookkeeping and starts the engine.
ZrStatus BuildSegmentedIQEngine(const SweepPlanDevice& device, SweepEngineHost& host, DeviceInterface& transport,
                                const SegIQSettings& settings, std::unique_ptr<SegmentedIQEngineInterface>& engine);

// The I/Q sweep list, planned for the network (networked) or USB link; -8
// for an empty step list or a step larger than the engine counts.
ZrStatus BuildIQSweepListEngine(bool networked, const SweepPlanDevice& device, SweepEngineHost& host,
                                DeviceInterface& transport, const IQSweepListSettings& settings,
                                std::unique_ptr<IQSweepListEngineInterface>& engine);

ZrStatus BuildCustomDataEngine(DeviceInterface& transport, std::unique_ptr<CustomDataEngineInterface>& engine);

// Full-band stepped capture: -5 unless 1..64 steps, each within the LO steps
// the model's calibration covers (nothing changed then).
ZrStatus CheckFullBandSteps(ZrDeviceType type, std::span<const ZrFullBandStep> steps);
ZrStatus BuildFullBandSteppedEngine(const SweepPlanDevice& device, const FullBandSettings& settings,
                                    std::span<const ZrFullBandStep> steps, DeviceInterface& transport,
                                    std::unique_ptr<FullBandSteppedEngineInterface>& engine);

}  // namespace zr
