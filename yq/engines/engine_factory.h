#pragma once

// The one door through which YqDevice builds its acquisition engines. Each
// function runs the plan of one mode on what the device hands it (itself as
// the engines' host, what the plans read of its state, the mode's settings
// record, which the plan completes with its output fields) and leaves the
// engine in `engine`, destroying the one held there before. A plan that
// fails leaves `engine` empty. They run on the caller's thread while no other
// engine uses the transport.
//
// Statuses: 0, or yqAllocationErr when the engine cannot be had.
//
// The sweep and I/Q engines are not part of the library yet: until they are,
// these functions build stand-ins that accept the mode and answer every data
// request with yqInvalidConfigurationErr, so that the configuration gate and
// the mode rules already hold (engine_factory.cpp).

#include <memory>
#include <vector>

#include "yq/core/settings/yq_settings.h"
#include "yq/core/yq_api.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/iq/iq_engine.h"
#include "yq/engines/sweep/sweep_bin_offsets.h"
#include "yq/engines/sweep/sweep_engine.h"

// What the plans read of the device beside the settings record of their mode.
struct YqPlanDevice {
  YqRFSettings rf;
  YqGPIOFunction gpioPort = yqGPIOTriggerIn;
  // The sweep's GPIO switching list, ascending frequency.
  const std::vector<GPIOSweepStep>* gpioSweep = nullptr;
};

// The sweep: writes the sweep's geometry into `settings` and the
// low-frequency corrections into `offsets`.
YqStatus BuildSweepEngine(YqEngineHost& host, const YqPlanDevice& device, YqSweepSettings& settings,
                          SweepBinOffsets& offsets, std::unique_ptr<YqSweepEngine>& engine);

// I/Q streaming: writes the output sample rate and bandwidth into `settings`.
YqStatus BuildIQStreamingEngine(YqEngineHost& host, const YqPlanDevice& device, YqIQSettings& settings,
                                std::unique_ptr<YqIQEngine>& engine);
