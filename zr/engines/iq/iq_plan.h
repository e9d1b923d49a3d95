#pragma once

// The I/Q streaming plans: the device, through the engine factory's
// BuildIQEngine, calls BuildIQUSBEngineFromPlan or
// BuildIQNetworkEngineFromPlan with its plan record, its GPIO switching
// pattern, itself as the engines' host, its I/Q settings record and its I/Q
// engine slot.
//
// Each plan splits the decimation between the unit (at most 8) and the host,
// writes the output sample rate into the settings (and the bandwidth, when it
// has to be limited: silently), tunes the front end, works out the level
// correction, builds the start and fetch lists (and, on the network, the
// list that restores the unit's I/Q filter banks) and installs a streaming
// engine in `engine`, the previous one destroyed first. Runs on the caller's
// thread and sends what it must at once (the ZR90 band power).
//
// Returns 0; 5 (zrSpanLimited) when the band leaves the preselector filter
// (the engine still runs); -13 (zrAllocationErr) when the engine could not
// be built, with no engine left in `engine`.

#include <memory>

#include "zr/core/transport/command_list.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/iq/iq_engine_interface.h"
#include "zr/engines/iq/iq_stream_engine.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

ZrStatus BuildIQUSBEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                  IQEngineHost& host, IQSettings& settings, std::unique_ptr<IQEngineInterface>& engine);

// The USB plan without its engine: what BuildIQUSBEngineFromPlan installs,
// from the settings (whose rate and bandwidth it writes) and the device's
// calibration. Talks to nothing.
struct IQUSBPlan {
  ZrStatus status = zrNoError;  // 0, or 5 when the band leaves the preselector filter
  IQStreamTuning tuning;
  CommandList start;  // front end, IF taps, stream start
  CommandList fetch;  // one transfer's I/Q units and aux block
};
IQUSBPlan PlanIQUSB(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                    IQSettings& settings);

ZrStatus BuildIQNetworkEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                      IQEngineHost& host, IQSettings& settings,
                                      std::unique_ptr<IQEngineInterface>& engine);

// The network plan's tuning (exposed for tests): the LO (Hz), the LO index of
// the front-end record, the LO step whose corrections apply, and the 56-bit
// tuning word of the unit's 250 MHz NCO (negative values wrapped by 2^56).
struct IQNetTuning {
  double loHz = 0.0;
  int loIndex = 0;
  int step = 0;
  int64_t tuningWord = 0;
};
IQNetTuning GetIQNetTuning(double center, double sampleRate);

// The unit's default I/Q filter bank taps (banks 1..4: 189, 79, 159, 159
// taps), symmetric low-pass designs with a unit centre tap.
const std::vector<double>& DefaultIQFilterTaps(int bank);

}  // namespace zr
