/*
 * Fills in the fixed single-step frame of an I/Q stream, then splits a requested centre into an LO
 * grid point and the remainder that must be tuned digitally.
 */
#include "wz/engines/iq/iq_plan.h"

#include <cmath>

#include "wz/engines/sweep/fft_size.h"
#include "wz/core/model/sampling.h"

namespace wz {
namespace {

constexpr int32_t kFrameFFT = 4096;
constexpr double kIQIFSpan = 20e6;

}  // namespace

void PlanIQ(SweepInfo& info) {
  info.sweepLength = 512;
  info.fftSize = kFrameFFT;
  info.narrowFactor = 1;
  info.startBin = 0;
  info.loStep = 200;
  info.stepCount = 1;
  info.startFrequency = 0.0;
  // The ADC's bins, whatever the oscillator ratio.
  info.binSize = kSampleRate / kFrameFFT;
}

double TuneIQ(SweepInfo& info, double center, double grid) {
  // With a 10 MHz grid, 1003 MHz gives the point 1000 MHz, an offset of 3 MHz, a fraction of 0.15
  // and bin 154 (0.15 x 1024 = 153.6).
  const double point = RoundToInt(center / grid) * grid;
  info.iqTuningOffset = center - point;
  info.ifFraction = info.iqTuningOffset / kIQIFSpan;
  info.binOffset = RoundToInt(info.ifFraction * kFrameFFT / 4);
  return point;
}

}  // namespace wz
