#include "qra/core/resampling/resample_state.h"

#include <span>

namespace qra {

namespace {

// One row of a plan table: rates above `lowest` (or at it, when inclusive)
// take these factors. Rows are tried in order; the first match wins.
struct PlanRow {
  double lowest;
  bool inclusive;
  int f1, f2, f3;
};

// Output rates in (25e6, 50e6]: thresholds 50e6 / 2^k below 22e6.
constexpr PlanRow kNormalRows[] = {
    {22e6, false, 1, 1, 1},           {12.5e6, false, 2, 1, 1},
    {6.25e6, false, 4, 1, 1},         {3.125e6, false, 4, 2, 1},
    {1.5625e6, false, 4, 4, 1},       {781250.0, false, 4, 8, 1},
    {390625.0, false, 4, 8, 2},       {195312.5, false, 4, 8, 4},
    {97656.25, false, 4, 8, 8},       {48828.125, false, 4, 8, 16},
    {24414.0625, false, 4, 8, 32},    {12207.03125, false, 4, 8, 64},
};

// Output rates in (34e6, 52e6): thresholds 34e6 / ratio, compared in double.
constexpr PlanRow kLowFrequencyRows[] = {
    {26e6, true, 1, 1, 1},            {17e6, false, 2, 1, 1},
    {34e6 / 3, false, 3, 1, 1},       {8.5e6, false, 4, 1, 1},
    {34e6 / 6, false, 6, 1, 1},       {4.25e6, false, 4, 2, 1},
    {34e6 / 12, false, 6, 2, 1},      {2.125e6, false, 4, 4, 1},
    {34e6 / 24, false, 6, 4, 1},      {1.0625e6, false, 4, 8, 1},
    {34e6 / 48, false, 6, 8, 1},      {531250.0, false, 4, 8, 2},
    {34e6 / 96, false, 6, 8, 2},      {265625.0, false, 4, 8, 4},
    {34e6 / 192, false, 6, 8, 4},     {132812.5, false, 4, 8, 8},
    {34e6 / 384, false, 6, 8, 8},     {66406.25, false, 4, 8, 16},
    {34e6 / 768, false, 6, 8, 16},    {33203.125, false, 4, 8, 32},
    {34e6 / 1536, false, 6, 8, 32},   {16601.5625, false, 4, 8, 64},
    {34e6 / 3072, false, 6, 8, 64},
};

// A band that wide keeps the images of the interpolated signal out of the
// pass band: 20 × factor, rounded up to a power of two (at least 2).
int StageLength(int factor) {
  const int needed = static_cast<int>(4.0 / (0.2 / factor));
  int t = 2;
  while (t < needed) {
    t *= 2;
  }
  return t + 1;
}

}  // namespace

void ResampleState::SetFactors(int f1, int f2, int f3) {
  factor1 = f1;
  factor2 = f2;
  factor3 = f3;
  taps1 = StageLength(f1);
  taps2 = StageLength(f2);
  taps3 = StageLength(f3);
  stages = (f1 > 1) + (f2 > 1) + (f3 > 1);
  outputRate = inputRate * f1 * f2 * f3;
  dacX3 = outputRate < 34e6;
  // The taps minus one is even, so each stage's delay is a whole sample.
  delay = (f1 > 1 ? (taps1 - 1) / 2 : 0) + (f2 > 1 ? (taps2 - 1) / 2 * f1 : 0) +
          (f3 > 1 ? (taps3 - 1) / 2 * f1 * f2 : 0);
}

ResampleState GetResampleState(double rate, bool lowFreqMode) {
  ResampleState plan;
  plan.inputRate = rate;
  const std::span<const PlanRow> rows =
      lowFreqMode ? std::span<const PlanRow>(kLowFrequencyRows) : std::span<const PlanRow>(kNormalRows);
  for (const PlanRow& row : rows) {
    if (rate > row.lowest || (row.inclusive && rate == row.lowest)) {
      plan.SetFactors(row.f1, row.f2, row.f3);
      return plan;
    }
  }
  return plan;
}

}  // namespace qra
