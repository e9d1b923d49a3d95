#pragma once

// The one door through which Device builds its acquisition engines. Each
// function runs the plan of one mode on what the device hands it (itself as
// the engines' host, what the plans read of its state, the mode's settings
// record, which the plan completes with its output fields) and leaves the
// engine in `engine`, destroying the one held there before. A plan that
// fails leaves `engine` empty. They run on the caller's thread while no other
// engine uses the transport.
//
// Statuses: 0, or yqAllocationErr when the engine cannot be had.

#include <memory>

#include "yq/core/settings/settings.h"
#include "yq/core/yq_api.h"
#include "yq/engines/audio/audio_engine.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/iq/iq_engine_interface.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/realtime/realtime_engine.h"
#include "yq/engines/sweep/sweep_bin_offsets.h"
#include "yq/engines/sweep/sweep_engine_interface.h"

namespace yq {

// The sweep: writes the sweep's geometry into `settings` and the
// low-frequency corrections into `offsets`. yqAllocationErr, before anything
// is allocated, also for a plan too large for the plans' bound.
YqStatus BuildSweepEngine(EngineHost& host, const SweepPlanDevice& device, SweepSettings& settings,
                          SweepBinOffsets& offsets, std::unique_ptr<SweepEngineInterface>& engine);

// I/Q streaming: writes the output sample rate and bandwidth into `settings`.
YqStatus BuildIQEngine(EngineHost& host, const SweepPlanDevice& device, IQSettings& settings,
                       std::unique_ptr<IQEngineInterface>& engine);

// Audio: the audio plan (audio_plan.h) points `iqSettings` at the audio
// centre (520 Hz higher for CW) at 480,000 S/s of complex floats; this
// builds the I/Q engine into `iqEngine`, then the audio engine over it into
// `audioEngine` (the previous audio engine is destroyed first: it reads
// from the I/Q engine being replaced). Statuses:
// 0; the I/Q plan's status when it is not 0 (no audio engine then);
// yqInvalidConfigurationErr when no I/Q engine came of it; yqAllocationErr
// when the audio engine cannot be had (the I/Q engine stays).
YqStatus BuildAudioEngine(EngineHost& host, const SweepPlanDevice& device, IQSettings& iqSettings,
                          const AudioSettings& audioSettings, std::unique_ptr<IQEngineInterface>& iqEngine,
                          std::unique_ptr<AudioEngine>& audioEngine);

// Real time: writes the plan's derived fields into `settings`, tells the aux
// readers the stream is undecimated and builds the engine into `engine`
// (destroying the one held there first). 0, or yqAllocationErr when the
// engine cannot be had (`engine` stays empty).
YqStatus BuildRealTimeEngine(EngineHost& host, const SweepPlanDevice& device, RealTimeSettings& settings,
                             std::unique_ptr<RealTimeEngine>& engine);

// The plans no configuration path selects yet (engine_factory_capture.cpp).
class IQSweepListEngine;
class FullBandIQEngine;
class NarrowSweepEngine;

// The I/Q sweep list at the full rate; the trigger and GPS readers are told
// so. Also yqInvalidConfigurationErr for an empty list or an oversized step.
YqStatus BuildIQSweepListEngine(EngineHost& host, const SweepPlanDevice& device,
                                const IQSweepListSettings& settings, std::unique_ptr<IQSweepListEngine>& engine);

// The full-band capture at `loFreq` (Hz). Also yqInvalidConfigurationErr for
// an LO the unit has no channel for (PlanFullBandIQ).
YqStatus BuildFullBandIQEngine(EngineHost& host, double loFreq, std::unique_ptr<FullBandIQEngine>& engine);

// The narrow-RBW sweep: writes the sweep's geometry into `settings` and the
// low-frequency corrections into `offsets`. Also yqInvalidConfigurationErr
// for a span wider than the decimated capture.
YqStatus BuildNarrowSweepEngine(EngineHost& host, const SweepPlanDevice& device, SweepSettings& settings,
                                SweepBinOffsets& offsets, std::unique_ptr<NarrowSweepEngine>& engine);

}  // namespace yq
