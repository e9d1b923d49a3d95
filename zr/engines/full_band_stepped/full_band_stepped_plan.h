#pragma once

// The plan of a full-band stepped capture (full_band_stepped_engine.h): one command
// packet per LO step, each tuning the front end to the step, loading its IF
// filter, starting the capture and fetching its 2048-sample segments.
//
// Runs on the caller's thread while no engine uses the transport.

#include <memory>
#include <span>

#include "zr/core/transport/command_list.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/full_band_stepped/full_band_stepped_engine.h"

namespace zr {

class DeviceInterface;
struct SweepPlanDevice;

inline constexpr int kMaxFullBandSteps = 64;

// 1 to 64 steps, each within the LO steps the model's calibration holds IF
// corrections, gains and charge pumps for: 0..524 on a ZR80 (its image has
// 525 steps), 0..564 on a ZR90 (the captures' grid ends there).
bool FullBandStepsValid(ZrDeviceType type, std::span<const ZrFullBandStep> steps);

// Samples rounded up to whole 8192-sample blocks, fetched in 2048-sample segments.
FullBandConfig FullBandGeometry(int steps, int samplesPerStep);

// The capture's list: the aux refresh, real-time off and the capture memory's
// video trigger level (linear), then one packet per step. The steps must be
// valid (FullBandStepsValid).
CommandList BuildFullBandStepList(const SweepPlanDevice& device, const FullBandSettings& settings,
                                  std::span<const ZrFullBandStep> steps);

// Builds the list of valid steps, powers the ZR90's upper bands when the list
// tuned into them, and replaces `engine` by a new one over `transport`. -13,
// with `engine` empty, when the engine cannot be allocated.
ZrStatus BuildFullBandSteppedEngineFromPlan(const SweepPlanDevice& device, const FullBandSettings& settings,
                                            std::span<const ZrFullBandStep> steps, DeviceInterface& transport,
                                            std::unique_ptr<FullBandSteppedEngine>& engine);

}  // namespace zr
