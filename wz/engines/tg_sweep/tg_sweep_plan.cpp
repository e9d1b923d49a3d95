/*
 * Turns a span and a wanted point count into a complete sweep plan, rewriting the caller's
 * bandwidth settings on the way. The step size comes first because the point count, the padding
 * and the LO layout derive from it. The bandwidths follow, then the FFT size, and last the samples
 * captured per step, which depend on both FFT size and VBW.
 */
#include "wz/engines/tg_sweep/tg_sweep_plan.h"

#include <array>
#include <cmath>

#include "instrument/tg/tg_step_choice.h"
#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/core/model/tuning.h"

namespace wz {

namespace {

constexpr std::array<double, 14> kTgStepSizes = {1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5,
                                                 2e5, 5e5, 1e6, 2e6, 5e6, 1e7, 2e7};
constexpr double kTgPlanLoStepHz = 20e6;
constexpr int32_t kAccessoryPointUnit = 8;
constexpr int32_t kTgPlanFlatTopShape = 1;

}  // namespace

double ChooseTgStepSize(double span, int32_t points) {
  return instrument::tg::ChooseNearestStep(kTgStepSizes, span, points);
}

void PlanTgSweep(Settings& settings, SweepInfo& info) {
  const double span = settings.span;
  const double z = ChooseTgStepSize(span, settings.tgSweepSize);
  // Rounds to the nearest whole step and adds one for the starting point: 10 MHz at 100 kHz gives
  // 101 points, padded to 104.
  const int32_t n = static_cast<int32_t>(span / z + 1.5);
  const int32_t q = (n + kAccessoryPointUnit - 1) / kAccessoryPointUnit * kAccessoryPointUnit;
  const int32_t p = static_cast<int32_t>(kTgPlanLoStepHz / z + 0.5);
  // Points used in the first LO step; a zero remainder means a full step. With q 104 and p 200, r
  // is 104 and 96 are skipped.
  const int32_t r = q % p == 0 ? p : q % p;

  info.sweepLength = n;
  info.binSize = z;
  info.tgPadCount = q - n;
  info.firstStepSkipCount = p - r;
  info.startFrequency = settings.start;
  info.narrowFactor = 1;
  info.ifFraction = 0.0;
  info.binOffset = 0;
  info.loStep = 200;
  info.firstCenter =
      std::floor((settings.start + (r - 0.5 - p / 2) * kTgPlanLoStepHz / p) / kLOGrid50CD + 0.5) * kLOGrid50CD;
  info.stepCount = (q + p - 1) / p;

  double rbw = std::min(2 * z, 16e3);
  if (rbw < 8e3 || settings.start < 20e3) rbw = 8e3;
  settings.rbw = rbw;
  settings.vbw = rbw / 2;
  settings.rbwShape = kTgPlanFlatTopShape;
  GetFFTSizeInfo(&settings, info.fftSize, info.zeroFillCount);

  const int fft = info.fftSize;
  const float frames = static_cast<float>(static_cast<int>(320e6 / (fft * settings.vbw)) - 1);
  // Each frame after the first adds a quarter of the FFT size in samples. Half the total is
  // rounded up to blocks and then doubled, which keeps the block count even.
  const int b = static_cast<int>(std::ceil(0.5f * (fft + frames * fft / 4) / kSamplesPerBlock));
  info.blocksPerStep = 2 * b;
  info.samplesPerStep = 2 * b * kSamplesPerBlock;
}

}  // namespace wz
