#pragma once

// What the WZ50A and WZ50C/50D sweep plans share: the block count per LO
// step and the blocks exponent and flags of the command entries.

#include <cstdint>

#include "wz/core/data/data_block.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

inline constexpr double kLoUnit = 100e3;  // Hz of one LO-step unit
inline constexpr double kSecondsPerBlock = 0.000234;

// Blocks per step for `steps` steps: enough for the sweep time, for the
// video averaging (`averaging` hops of a quarter FFT) and the RBW's extra
// margin, never fewer than one FFT window needs (a narrow-RBW sweep at
// least 32 for its filters), then rounded with the step count
// (SolvePPFStep) so that the sweep fills whole transfer pairs.
int BlocksPerStep(const Settings& settings, int fftSize, int averaging, bool narrow, int* steps);

// The LO steps a sweep needs so that their bins, `binsPerStep` a step of
// `binSize` Hz from `base` (Hz, where the unit's first step begins as its
// reference tunes it), reach `stop`. Noise reject joins each step with the
// next, so its output holds half a step's bins a step but the last.
int StepsToCover(double base, double stop, double binSize, int binsPerStep, bool rejection);

// Whether the buffers the sweep's engine and corrections take for `info`
// (step rows of 16-bit samples, two traces and a correction array of
// doubles a bin) stay within the plans' bound; a sweep whose time or RBW
// asks for more is refused before anything is allocated.
bool SweepFits(const SweepInfo& info);

// Blocks exponent and flag B of the entries, from the blocks per step.
void FillBlockFields(int blocksPerStep, S3Ctrl& control);

// The WZ50A's LO and step words count 200 kHz in hardware bands 2 and 3.
inline bool HalvesWords50A(int32_t hardwareBand) { return hardwareBand == 2 || hardwareBand == 3; }

}  // namespace wz
