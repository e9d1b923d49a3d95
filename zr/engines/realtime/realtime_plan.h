#pragma once

// Plans of the real-time mode (device mode 2): the FFT geometry, the image
// columns and the command lists of the hardware engine (the instrument
// computes spectra and hit counts at 250 MS/s; spans above 40 MHz) and of the
// software engine (the host computes everything from 50 MS/s I/Q).
//
// Each plan writes its results into the device's ZrRealTimeSettings (actual
// RBW, sweep length, start frequency, bin size, frame width and height,
// window bandwidth, probability-of-intercept time), where
// zrGetRealTimeParameters reads them and the engine takes its copy.
//
// Plan* computes a plan from the device's plan record (sweep_plan_device.h)
// and builds its lists without touching the unit; ConfigureRealTime* runs
// it, powers the ZR90 bands it needs, builds the engine (whose threads start
// the unit) and installs it in `engine`, destroying the engine held there
// first. Device::Configure calls the ConfigureRealTime* entry point for
// the span (hardware above 40 MHz) after destroying its engines, with itself
// as the engines' SweepEngineHost. They run on the caller's thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "zr/engines/realtime/realtime_engine_interface.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

// ---------------------------------------------------------------- hardware

struct HWRealTimePlan {
  instrument::RealTimeSetup setup;
  // dB added to every trace value with -G + W: IF gain plus RF correction.
  float levelOffset = 0.0f;
  int32_t windowLength = 0;
  // Hz: the LO, the upper edge of the 250 MHz the instrument transforms.
  double loHz = 0.0;
  // k: the LO in 7.8125 MHz units less 5; and the calibration step it selects.
  int32_t loIndex = 0;
  int32_t correctionStep = 0;
  // The instrument's window, N values of the peak-normalised window x 2^17
  // (only the first N/2 are sent: the instrument mirrors them).
  std::vector<int32_t> integerWindow;
  RTConfigMemoryMap registers{};
  CommandList start;
  // One packet: a frame (48 segments), the traces (8) and 4 aux blocks, one
  // block of HWRealTimeEngine::kBlockBytes.
  CommandList fetch;
};

HWRealTimePlan PlanHWRealTime(const SweepPlanDevice& device, ZrRealTimeSettings& settings);

// 0, or -13 when the engine cannot be built (nothing is left installed).
ZrStatus BuildHWRealTimeEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& engineDevice,
                                       DeviceInterface& transport, ZrRealTimeSettings& settings,
                                       std::unique_ptr<RealTimeEngineInterface>& engine);

// ---------------------------------------------------------------- software

struct SWRealTimePlan {
  // 0, or 5 when the preselector filter in use does not cover the span.
  ZrStatus status = zrNoError;
  instrument::RealTimeSetup setup;
  // LO, NCO word, IF taps, the RF frequency at the centre of the I/Q band,
  // the level offset (dB) and the per-point correction of the trace.
  PatchSetup patch;
  int32_t windowLength = 0;
  int32_t loStep = 0;
  // The unit's decimation to 50 MS/s: 4 on the networked models (200 MS/s).
  int32_t hardwareDecimation = 1;
  CommandList start;
  // One packet: 127 units of I/Q and one aux block, 1 MiB.
  CommandList fetch;
};

SWRealTimePlan PlanSWRealTime(const SweepPlanDevice& device, ZrRealTimeSettings& settings);

// The plan's status (0 or 5), or -13 when the engine cannot be built
// (nothing is left installed).
ZrStatus BuildSWRealTimeEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& engineDevice,
                                       DeviceInterface& transport, ZrRealTimeSettings& settings,
                                       std::unique_ptr<RealTimeEngineInterface>& engine);

}  // namespace zr
