/*
 * Plans a one-step sweep at a fixed LO: checks the limits, sizes the transform, rounds the sweep
 * length for the image, then places the span around the nearest LO grid point.
 */
#include "wz/engines/realtime/realtime_plan.h"

#include <cmath>

#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/core/model/tuning.h"

namespace wz {

int GetBestRealTimeSweepSize(int n) {
  if (n >= 1024) {
    // Halved down to 512..1023 (the image's column count), so that every
    // column holds the same power of two of bins.
    int halvings = 0;
    // For 2501 the halvings give 1251 and 626, and scaling back by 4 gives 2504.
    int before = 0;
    do {
      before = n;
      n = (n + (n & 1)) / 2;
      ++halvings;
    } while (before > 2047);
    n <<= halvings;
  }
  // Matters for short lengths and single halvings: 1025 becomes 513, then 1026, and leaves as
  // 1028.
  return (n + 3) / 4 * 4;
}

}  // namespace wz

namespace wz {

const RealTimeModel kRealTime50A{200e3, 20e6, 2465.820313, 631250.0, kLOGrid50A, 0, false};
const RealTimeModel kRealTime50CD{199e3, 27.001e6, 2265.820313, 631450.0, kLOGrid50CD, 2, true};

double PlanRealTime(const Settings& s, double oscRatio, const RealTimeModel& model, SweepInfo& info) {
  // Written as a negated conjunction so that a NaN span or RBW is refused too.
  if (!(s.span >= model.minSpan && s.span <= model.maxSpan && s.rbw >= model.minRBW && s.rbw <= model.maxRBW)) {
    return -1.0;
  }
  int fft = 0;
  int zeroFill = 0;
  GetFFTSizeInfo(&s, fft, zeroFill);
  info.fftSize = fft;
  info.zeroFillCount = zeroFill;
  info.binSize = kSampleRate / fft * oscRatio;
  info.stepCount = 1;
  info.loStep = 0;
  info.narrowFactor = 1;
  info.ifFraction = 0.0;
  info.sweepLength = GetBestRealTimeSweepSize(RoundToInt(s.span / info.binSize) + model.extraPoints);

  const double grid = RoundToInt(s.center / model.grid) * model.grid;
  info.firstCenter = grid * oscRatio;
  // The bins make up what the grid leaves over: on a 400 kHz grid, a 1000.1 MHz centre tunes 1000
  // MHz, and 5 kHz bins give an offset of 20.
  info.binOffset = RoundToInt((s.center - grid) / info.binSize);
  const int32_t half = model.halfFromSweepLength ? info.sweepLength / 2 : RoundToInt(s.span / 2 / info.binSize);
  info.startFrequency = info.firstCenter + info.binSize * info.binOffset - info.binSize * half;
  return grid;
}

}  // namespace wz
