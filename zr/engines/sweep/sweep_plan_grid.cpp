// LO grid and decimation helpers shared by the zr plans.

#include <algorithm>
#include <cmath>

#include "dsp/scalar.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/frequency_range.h"
#include "zr/core/model/sampling.h"
#include "zr/engines/sweep/sweep_plan.h"

namespace zr {

namespace {

// NCO resolution: the clock / 1024.
constexpr double kNcoStepHz = kClockRate / 1024;
// Below this, a step above 3 would tune the first converted band too low.
constexpr double kLowStepCeilingHz = 165e6;
// Full-band captures centre their steps this far above the LO grid.
constexpr double kFullBandShiftHz = 62.5e6;
// LO index of LO step 0.
constexpr int kLOIndexOfStepZeroLO = 5;
// LO indices whose rounding would name the step above the one that serves them.
constexpr int kLOIndexOfStep157 = 788;
constexpr int kLOIndexOfStep280 = 1403;

}  // namespace

int GetClosestLOStepSweep(double frequencyHz) { return DSP::RoundToInt(frequencyHz / kLOStepHz); }

int GetCorrectionStep(int loIndex) {
  // Plain rounding would give 158 for 788 / 5 = 157.6 and 281 for 1403 / 5 = 280.6.
  if (loIndex == kLOIndexOfStep157) return 157;
  if (loIndex == kLOIndexOfStep280) return 280;
  return DSP::RoundToInt(loIndex / 5.0);
}

LOIndexTuning GetLOIndexTuning(double frequencyHz) {
  LOIndexTuning t;
  t.loHz = DSP::RoundToClosestMultiple(frequencyHz, kLOIndexHz);
  // For example, 195.3125 MHz is 25 fine steps, so index 20 and calibration step 4.
  t.loIndex = DSP::RoundToInt(t.loHz / kLOIndexHz) - kLOIndexOfStepZeroLO;
  t.correctionStep = GetCorrectionStep(t.loIndex);
  return t;
}

int GetClosestLOStep(double frequencyHz) {
  const int step = DSP::RoundToInt(frequencyHz / kLOStepHz);
  // 140 MHz / 39.0625 MHz = 3.58 rounds to 4 and is held at 3.
  return (step > 3 && frequencyHz < kLowStepCeilingHz) ? 3 : step;
}

void GetLOParamsWithLOStep(double frequencyHz, int step, double& loMHz, int& ncoWord, double& tunedHz) {
  const LOStepInfo info = GetLOStepInfo(step);
  const double lo = info.loMHz * 1e6;
  if (step > 3) {
    const double base = lo + kIFHz;
    // Above step 3 the word counts down from LO + IF, so a lower frequency gives a larger word.
    // Truncation leaves tunedHz less than one NCO step from the request, which is why it is
    // recomputed from the word.
    ncoWord = static_cast<int>(std::trunc((frequencyHz - base) / -kNcoStepHz));
    tunedHz = base + ncoWord * -kNcoStepHz;
  } else {
    const int k = static_cast<int>(std::trunc((frequencyHz - lo) / kNcoStepHz));
    tunedHz = lo + k * kNcoStepHz;
    // With k = 10 the word is 1014; step 3 with k = -10 takes 10 instead of 1034.
    ncoWord = (step == 3 && k < 0) ? -k : 1024 - k;
  }
  loMHz = lo / 1e6;
}

void GetFullBandLOParameters(double frequencyHz, int& step, double& loHz, int& ncoWord, double& tunedHz) {
  // 1 GHz gives (1000 - 62.5) / 39.0625 = step 24, whose LO is 937.5 MHz.
  step = DSP::RoundToInt((frequencyHz - kFullBandShiftHz) / kLOStepHz);
  loHz = step * kLOStepHz;
  const double base = loHz + kIFHz;
  ncoWord = static_cast<int>(std::trunc((frequencyHz - base) / -kNcoStepHz));
  tunedHz = base + ncoWord * -kNcoStepHz;
}

double GetStartFreq(const ZrSweepSettings& settings) { return settings.center - settings.span * 0.5; }

uint32_t SweepTracePoints(double span, double binSize) {
  return static_cast<uint32_t>(std::max(std::trunc(span / binSize), 1.0));
}

int GetNarrowSweepDecimation(double sampleRate, double span) {
  const double usable = 0.768 * sampleRate;
  for (int d = 1; d <= 64; d *= 2) {
    // Stops at the last decimation whose band is still wider than the span, by testing the next
    // halving. At 50 MS/s and a 5 MHz span, 38.4 MHz shrinks to 9.6 at 4, and 8 would leave 4.8,
    // so the result is 4.
    if (usable / (2.0 * d) <= span) return d;
  }
  return usable / 256.0 <= span ? 128 : 256;
}

// The lower bound matters for 0, which would pass the bit test.
bool IsValidDecimation(int n) { return n >= 1 && n <= 4096 && (n & (n - 1)) == 0; }

void CalculateDecimation(int n, int& hw, int& sw) {
  hw = n;
  sw = 1;
  // For accepted powers of two hw x sw equals n: 8 stays 8 x 1, 64 becomes 8 x 8.
  if (n >= 9) {
    hw = 8;
    sw = n / 8;
  }
}

int64_t NextMultipleOf(int64_t a, int64_t b) {
  if (b == 0) return 0;
  // For a = 10 and b = 4, 13 / 4 truncates to 3, giving 12.
  return ((a + b - 1) / b) * b;
}

void GetNonCorrectedTaps(Cplx32f* taps) {
  for (int i = 0; i < kIFTapCount; ++i) taps[i] = Cplx32f{0.0f, 0.0f};
  taps[kIFTapCount / 2] = Cplx32f{1.0f, 1.0f};
}

}  // namespace zr
