#pragma once

// What follows the transform in a sweep step's spectrum processing, written
// once for the real (VideoIIR) and the decimated complex (VideoIIRNarrow)
// processors: the detector over the step's frames (the average, or the
// minimum and maximum of a first-order video filter whose first frames form
// a running mean), then the output scale and the mirroring of an inverted
// band.
//
// Life: sized at construction; Begin, Add per frame, Finish allocate nothing.

#include <vector>

#include "dsp/types.h"

namespace wz {

// Video units of the settings.
inline constexpr int kUnitsLog = 0;
inline constexpr int kUnitsVoltage = 1;
inline constexpr int kUnitsPower = 2;
inline constexpr int kUnitsBypass = 3;
// Output scales.
inline constexpr int kScaleDb = 0;
inline constexpr int kScaleMillivolts = 1;
inline constexpr int kScaleLinear = 2;
inline constexpr int kDetectorMinMax = 0;

class VideoDetector {
 public:
  // `bins` values a frame; `alpha` the video filter's weight of a new frame.
  VideoDetector(int bins, double alpha);

  // A frame's bin powers into the frame's units, in place (the bypass units
  // read power).
  static void ToUnits(double* powers, int count, int units);
  // The power of `count` transform bins into the frame's units in `values`,
  // in one pass where the units are logarithmic.
  static void PowersToUnits(const Cplx32f* bins, double* values, int count, int units);

  // Starts a step into `min` and `max` (bins values each).
  void Begin(double* min, double* max, int detector);
  // One frame's values in the step's units.
  void Add(const double* values);
  // One frame's transform bins, their power taken into `units` in `values`
  // (bins values of room) and added; the first frame's go straight where the
  // detector keeps them, and once the video filter runs in power units, the
  // power goes into it in the same pass: values is then untouched.
  void AddBins(const Cplx32f* bins, double* values, int units);
  // Ends the step: the detector's result, then the scale and the mirroring.
  void Finish(int units, int scale, bool flip);

 private:
  int bins_;
  double alpha_;
  std::vector<double> accumulator_;
  double* min_ = nullptr;
  double* max_ = nullptr;
  int detector_ = kDetectorMinMax;
  int frames_ = 0;
  double weight_ = 1.0;
  int count_ = 2;
  bool extremes_ = false;
};

}  // namespace wz
