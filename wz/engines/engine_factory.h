#pragma once

// The one door through which a wz device builds its measurement engines.
// Each function builds the engine of one kind over what the device hands it
// (the plan's records it has filled, its settings record, the transport's
// pieces the engine reads) and leaves it in `engine`; the records and pieces
// must outlive the engine, which reads them for its life. A build that fails
// leaves `engine` as it was, so that the device keeps the engine it held.
// They run on the caller's thread, after the model's plan.
//
// Statuses: 0, or wzAllocationLimitErr when the engine cannot be had (for
// the sweep engines: when memory cannot be had).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "wz/core/settings/settings.h"
#include "wz/core/wz_api.h"
#include "wz/engines/audio/audio_engine.h"
#include "wz/engines/engine_host.h"
#include "wz/engines/iq/iq_engine_interface.h"
#include "instrument/rings/iq_read_point_marks.h"
#include "wz/engines/realtime/realtime_engine.h"
#include "wz/engines/sweep/sweep_engine_interface.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/engines/tg_sweep/tg_sweep_engine.h"

namespace wz {

// The sweep engines: the WZ50A's (its residual look-aside steps in
// `residuals`; its IF self-calibration runs the same engine), the WZ50A's
// narrow-RBW one, the WZ50C/50D's, and their band-zero calibration sweep.
enum class SweepEngineKind { k50A, kNarrow50A, k50C, kBandZeroCal50C };

wzStatus BuildSweepEngine(SweepEngineKind kind, const SweepInfo& info, const Settings& settings,
                          const ResidualInfo& residuals, std::shared_ptr<SweepEngineInterface>& engine);

// I/Q: the filtered stream into `store` with the stream patch's `gains`, or
// (`direct`) the raw chunks. The streaming engines see their device through
// `host`.
wzStatus BuildIQEngine(bool direct, const Settings& settings, const SweepInfo& info, std::vector<double> gains,
                       instrument::IQSampleStore& store, EngineHost host,
                       std::shared_ptr<IQEngineInterface>& engine);

// Real time over the plan's frame, its traces corrected with `corrections`.
wzStatus BuildRealTimeEngine(const Settings& settings, const SweepInfo& info, const std::vector<double>& corrections,
                             bool bandZeroAware, std::shared_ptr<RealTimeEngine>& engine);

// Audio around `tunedFrequency` (Hz), as AudioEngine takes it.
wzStatus BuildAudioEngine(double tunedFrequency, const AudioConfig& config, bool inverted, bool bandZero,
                          EngineHost host, std::shared_ptr<AudioEngine>& engine);

// The tracking-generator sweep with the accessory's two levelling tables,
// its worker started. `flagA`: built by the WZ50A plan.
wzStatus BuildTgSweepEngine(const SweepInfo& info, const Settings& settings, TGInterface& tg,
                            std::atomic<int32_t>& calState, bool flagA, const std::vector<double>& primary,
                            const std::vector<double>& secondary, std::shared_ptr<TGSweepEngine>& engine);

}  // namespace wz
