#include "wz/engines/sweep/sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/fft_size.h"
#include "instrument/base/plan_limits.h"

namespace wz {
namespace {

// RBWs below this get four blocks more a step for the window's settling.
constexpr double kNarrowRbw = 800.0;
constexpr int kNarrowRbwExtraBlocks = 4;
// A decimating sweep's filters settle over four blocks and its transforms
// need what follows them.
constexpr int kNarrowMinimumBlocks = 32;
constexpr int kNarrowMinimumBlocksBelow = 23;

}  // namespace

int BlocksPerStep(const Settings& settings, int fftSize, int averaging, bool narrow, int* steps) {
  int blocks = RoundToInt((settings.sweepTime / *steps) / kSecondsPerBlock);
  const float needed = static_cast<float>(fftSize + (averaging - 1) * (fftSize / 4)) /
                       static_cast<float>(kSamplesPerBlock);
  int minimum = std::max(static_cast<int>(needed), 1);
  if (narrow && minimum <= kNarrowMinimumBlocksBelow) minimum = kNarrowMinimumBlocks;
  if (settings.rbw < kNarrowRbw) minimum += kNarrowRbwExtraBlocks;
  // Every frame of a step reads a whole FFT of samples from its own row: a
  // step shorter than the FFT would read the next step's samples.
  const int window = (fftSize + kSamplesPerBlock - 1) / kSamplesPerBlock;
  blocks = std::max({blocks, minimum, window});
  SolvePPFStep(&blocks, steps);
  return blocks;
}

int StepsToCover(double base, double stop, double binSize, int binsPerStep, bool rejection) {
  const int binsPerOutputStep = rejection ? binsPerStep / 2 : binsPerStep;
  // A stop on a step's last bin edge needs no step more, however the
  // division rounds.
  constexpr double kEdgeTolerance = 1e-6;
  const double outputSteps = (stop - base) / binSize / binsPerOutputStep;
  const int steps = std::max(static_cast<int>(std::ceil(outputSteps - kEdgeTolerance)), 1);
  return rejection ? steps + 1 : steps;
}

bool SweepFits(const SweepInfo& info) {
  const double bins = static_cast<double>(info.stepCount) * (info.fftSize / 4);
  const double samples = static_cast<double>(info.stepCount) * info.samplesPerStep;
  if (bins <= 0.0) return samples >= 0.0 && instrument::PlanFits(samples, sizeof(int16_t));
  constexpr double kBinBytes = 3 * sizeof(double);  // minimum, maximum, correction
  return instrument::PlanFits(bins, kBinBytes + samples * sizeof(int16_t) / bins);
}

void FillBlockFields(int blocksPerStep, S3Ctrl& control) {
  const double l = std::log(static_cast<double>(blocksPerStep)) / std::log(2.0);
  control.blocksExponent = static_cast<uint8_t>(static_cast<int>(l + 0.01));
  control.flagA = 0;
  control.flagB = static_cast<int>(l + 0.99) <= static_cast<int>(l + 0.01) ? 0 : 1;
}

}  // namespace wz
