#pragma once

// What the WZ50A and WZ50C/50D I/Q plans share: the stream's frame and the
// tuning of its fixed LO.

#include <cstdint>

#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

// Flag bits of an I/Q initiation.
inline constexpr uint32_t kIQDirectFlag = 0x01;          // the raw engine
inline constexpr uint32_t kIQBandZeroDirectFlag = 0x02;  // WZ50C/50D: the raw engine, stream in band 0
inline constexpr uint32_t kIQTriggersFlag = 0x10;        // external triggers reported

// A streaming entry: 16 blocks a step, 4096 steps, an LO step of 200.
inline constexpr uint16_t kStreamBlocks = 16;
inline constexpr uint8_t kStreamBlocksExponent = 4;
inline constexpr uint16_t kStreamSteps = 4096;
inline constexpr uint16_t kStreamStepWord = 200;

// The I/Q plan's frame: one step of a 4096-point transform, 512 points;
// TuneIQ then tunes it.
void PlanIQ(SweepInfo& info);

// Tunes the frame to `center` (Hz, already divided by the oscillator ratio)
// on an LO grid of `grid` Hz: the tuning offset, IF fraction and bin offset.
// Returns the grid point.
double TuneIQ(SweepInfo& info, double center, double grid);

}  // namespace wz
