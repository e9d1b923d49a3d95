#pragma once

// The frame of a real-time acquisition: one FFT at a fixed LO, the span cut
// out of it, and the sweep length rounded so that the display image is built
// from whole columns.

#include <cstdint>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

// The real-time sweep length for n points: below 1024 n itself, else n
// halved (odd values rounded up) to the image's column count 512..1023, then
// scaled back, so that every column holds the same power of two of bins;
// rounded up to a multiple of 4.
int GetBestRealTimeSweepSize(int n);

}  // namespace wz

namespace wz {

// What the WZ50A and WZ50C/50D real-time plans differ in.
struct RealTimeModel {
  double minSpan, maxSpan;  // Hz, inclusive
  double minRBW, maxRBW;    // Hz, inclusive
  double grid;              // Hz: the LO grid of the fixed centre
  int32_t extraPoints;      // points added to span / bin size before rounding
  bool halfFromSweepLength; // the start sits half the sweep length below the centre
};

extern const RealTimeModel kRealTime50A;
extern const RealTimeModel kRealTime50CD;

// Fills the sweep information of a real-time frame for the settings' span,
// RBW and centre and returns the LO grid point (Hz, before the oscillator
// ratio) the unit is tuned to; -1 when span or RBW lie outside the model's
// limits, with `info` unchanged.
double PlanRealTime(const Settings& settings, double oscRatio, const RealTimeModel& model, SweepInfo& info);

}  // namespace wz
