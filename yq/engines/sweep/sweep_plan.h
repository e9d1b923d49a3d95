#pragma once

// The sweep plan: what the YQ70 must do for one sweep and how the engine
// turns its answer into a trace.
//
// A sweep covers its span with LO steps of the 30.72 MHz grid (steps 1..10 of
// YQ70LowFreqLOMap below 300 MHz). For every step the unit is tuned, loaded
// with the step's IF correction filter and asked for the step's data packets;
// the whole sweep ends with aux blocks that pad its packets to a multiple of
// four, so that every sweep's data leave the unit in whole 32 KiB units. The
// engine transforms each step with one FFT geometry and keeps the step's bins
// [firstBin, firstBin + binCount), which abut from step to step.
//
// PlanSweep is pure arithmetic over the settings, the corrections and
// the front-end words; it runs on the configuring thread.

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "yq/core/settings/settings.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "yq/engines/sweep/sweep_bin_offsets.h"

namespace yq {

class Corrections;
class YQ70Config;

// What one step processor of a sweep engine takes for each FFT bin: the
// step's spectra, FFT buffers, window and the samples a block spanning two
// packets' pieces needs. Both sweep plans count it against the plan bound.
inline constexpr double kStepProcessorBytesPerBin = 64.0;

// One LO step; also the one-step plan of the I/Q engine.
struct PatchSetup {
  int loStep = 0;
  double loFreq = 0.0;     // Hz
  float gainOffset = 0.0f; // dB: IF filter gain correction + RF correction
  uint32_t firstBin = 0;   // first FFT bin taken
  uint32_t binCount = 0;   // bins taken
  double tunedFreq = 0.0;  // Hz; the I/Q plan's hardware-tuned centre, 0 in sweeps
  bool lowestStep = false; // step 1: the unit delivers its spectrum mirrored
  std::array<Cplx32f, CommandList::kFIRTaps> taps{};
};

struct SweepSetup {
  int fftSize = 64;        // N, a power of two
  int windowLength = 0;    // even; the rest of N is zero padding
  int zeroPad = 0;
  int stepCount = 0;
  int packetsPerStep = 1;  // 2048-sample data packets
  double vbwRatio = 1.0;   // VBW / RBW, at most 1
  int averageCount = 1;    // FFTs per step, a quarter FFT apart
  int startBin = 0;        // bins from the first step's low edge to the start frequency
  std::vector<PatchSetup> patches;  // rising frequency
};

// What PlanSweep gives the sweep engine: the sweep's geometry and the
// commands of one sweep, which the engine sends for every sweep.
struct SweepPlan {
  SweepSetup setup;
  CommandList commands;
};

// Builds the plan for `settings` (clamped by their setters), writes the
// sweep's geometry into its output fields and the low-frequency corrections
// into `offsets`. `corrections` must have its temperature set. yqNoError, or
// yqAllocationErr (nothing built, the outputs not to be used) when the
// engine's buffers for the plan would pass the bound every library's plans
// keep (instrument/base/plan_limits.h).
YqStatus PlanSweep(SweepSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
                   YQ70Config& frontEnd, SweepPlan& plan, SweepBinOffsets& offsets);

// The low-frequency corrections of a trace of `points` points from `start`
// (Hz) in bins of `binSize`: dB to add for a dBm trace, linear factors for a
// linear one, none for full scale.
void SetLowFreqOffsets(const Corrections& corrections, YqScale scale, double start, double binSize, int points,
                       SweepBinOffsets& offsets);

}  // namespace yq
