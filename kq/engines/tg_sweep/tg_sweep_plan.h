#pragma once

// The geometry of a tracking-generator sweep: the point spacing chosen for
// the span and the wanted number of points, how the analyzer reads the
// points, and for the free-running sweep the generator's start and the
// analyzer's LO stepping that follows it.

#include "kq/engines/sweep_plan.h"

namespace kq {

// Spans up to this (Hz) are swept on demand, point by point; wider ones run
// free.
inline constexpr double kTgSlowSpanLimit = 101000.0;

// How the analyzer reads the points of a sweep over `span`: a free-running
// sweep with a 20 kHz RBW, video blocks of 512 samples at a ratio of 2 that
// skip the first 256 samples; an on-demand one with 100 Hz, one video block
// covering the FFT.
struct TgSpectrumPlan {
  bool freeRunning = false;
  double rbw = 0.0;  // Hz
  double videoRatio = 0.0;
  bool skip256 = false;
  // The video block (samples) over the FFT size that the RBW gave.
  int VideoBlock(int fftSize) const;
};
TgSpectrumPlan PlanTgSpectrum(double span);

// The FFT and video processor the points are read with, at the settings'
// processing units.
SweepTransforms MakeTgTransforms(const TgSpectrumPlan& plan, int procUnits);

// The step (Hz) of the 1-2-5 table, 10 Hz .. 20 MHz, whose point count
// span / step is closest to `points`; only steps of at most half the span
// are considered beyond the first, and on equal distances the smaller step
// stays.
double ChooseTgStep(double span, int points);

// The analyzer's side of a free-running sweep.
struct TgFastPlan {
  double f0 = 0.0;   // generator start, Hz
  int p = 0;         // 'G': points per LO step (217: a step wider than the grid)
  int q = 0;         // 'G': offset
  int first = 0;     // 'N': LO step indices on the 200 kHz grid
  int second = 0;
  int surplus = 0;   // packets the unit sends beyond the points
};

// `timebaseCorrection`: the factor the generator's start is multiplied by
// (the accessory's own when the analyzer's timebase is not nominal, else 1).
TgFastPlan PlanTgFastSweep(double startFreq, double stopFreq, double step, int points,
                           double timebaseCorrection);

}  // namespace kq
