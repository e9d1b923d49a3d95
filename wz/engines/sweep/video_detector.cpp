#include "wz/engines/sweep/video_detector.h"

#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/copy.h"
#include "dsp/decibels.h"
#include "dsp/elementary.h"
#include "dsp/reorder.h"
#include "dsp/statistics.h"

namespace wz {
namespace {

constexpr double kMilliwattToMillivolt = 223.6;    // sqrt(50 ohm x 1 mW) in mV
constexpr double kDbmToMillivoltOffset = 46.9897;  // dB
constexpr double kLn10Over20 = 0.115129255;

// Power ratios to decibels, in place.
void ToDecibels(double* row, int count) {
  DSP::PowerToDecibels_64f(row, row, count);
}

// A row of detected values in `units` into the output `scale`, in place.
// Whole-row passes: a step converts every one of its bins.
void ToScale(double* row, int count, int units, int scale) {
  switch (units) {
    case kUnitsPower:
    case kUnitsBypass:
      if (scale == kScaleDb) {
        ToDecibels(row, count);
      } else if (scale == kScaleMillivolts) {
        DSP::Sqrt_64f(row, row, count);
        DSP::MulC_64f(row, kMilliwattToMillivolt, row, count);
      }
      return;
    case kUnitsVoltage:
      if (scale == kScaleDb) {
        DSP::Sqr_64f(row, row, count);
        ToDecibels(row, count);
      } else if (scale == kScaleMillivolts) {
        DSP::MulC_64f(row, kMilliwattToMillivolt, row, count);
      } else {
        DSP::Sqr_64f(row, row, count);
      }
      return;
    case kUnitsLog:
      if (scale == kScaleMillivolts) {
        for (int j = 0; j < count; ++j) row[j] = std::exp((row[j] + kDbmToMillivoltOffset) * kLn10Over20);
      } else if (scale == kScaleLinear) {
        for (int j = 0; j < count; ++j) row[j] = std::pow(10.0, row[j] / 10.0);
      }
      return;
    default:
      return;
  }
}

}  // namespace

VideoDetector::VideoDetector(int bins, double alpha)
    : bins_(bins), alpha_(alpha), accumulator_(static_cast<size_t>(bins)) {}

void VideoDetector::ToUnits(double* powers, int count, int units) {
  if (units == kUnitsVoltage) DSP::Sqrt_64f(powers, powers, count);
  if (units == kUnitsLog) ToDecibels(powers, count);
}

void VideoDetector::PowersToUnits(const Cplx32f* bins, double* values, int count, int units) {
  if (units == kUnitsLog) {
    DSP::PowerSpectrumToDecibels_32fc64f(bins, values, count);
    return;
  }
  DSP::PowerSpectrum_32fc64f(bins, values, count);
  ToUnits(values, count, units);
}

void VideoDetector::Begin(double* min, double* max, int detector) {
  min_ = min;
  max_ = max;
  detector_ = detector;
  frames_ = 0;
  weight_ = 1.0;
  count_ = 2;
  extremes_ = false;
}

void VideoDetector::Add(const double* values) {
  // The first frame is taken as it is: both the sum and the filter (whose
  // first weight is 1) start from it, so nothing needs clearing in Begin.
  const bool first = ++frames_ == 1;
  // AddBins puts a first frame where it is kept already, needing no copy.
  if (detector_ != kDetectorMinMax) {
    if (!first) {
      DSP::Add_64f(values, min_, min_, bins_);
    } else if (values != min_) {
      DSP::Copy_64f(values, min_, bins_);
    }
    return;
  }
  if (first && values != accumulator_.data()) {
    DSP::Copy_64f(values, accumulator_.data(), bins_);
  }
  if (weight_ > alpha_) {
    if (!first) DSP::AddWeighted_64f_I(values, weight_, accumulator_.data(), bins_);
    weight_ = 1.0 / count_;
    ++count_;
    return;
  }
  if (!extremes_) {
    if (!first) DSP::AddWeighted_64f_I(values, alpha_, accumulator_.data(), bins_);
    DSP::Copy_64f(accumulator_.data(), min_, bins_);
    DSP::Copy_64f(accumulator_.data(), max_, bins_);
    extremes_ = true;
    return;
  }
  DSP::AddWeightedMinMax_64f(values, alpha_, accumulator_.data(), min_, max_, bins_);
}

void VideoDetector::AddBins(const Cplx32f* bins, double* values, int units) {
  if (units == kUnitsPower && detector_ == kDetectorMinMax && extremes_) {
    ++frames_;
    DSP::PowerAddWeightedMinMax_32fc64f(bins, alpha_, accumulator_.data(), min_, max_, bins_);
    return;
  }
  // The first frame is taken as it is: its values go straight where Add
  // keeps them, a copy of the row fewer a step.
  if (frames_ == 0) values = detector_ == kDetectorMinMax ? accumulator_.data() : min_;
  PowersToUnits(bins, values, bins_, units);
  Add(values);
}

void VideoDetector::Finish(int units, int scale, bool flip) {
  const size_t q = static_cast<size_t>(bins_);
  // Bypass takes its one frame as it is and the average detector its mean:
  // one trace for both outputs, converted once.
  const bool extremes = units != kUnitsBypass && detector_ == kDetectorMinMax && extremes_;
  if (frames_ == 0) {
    DSP::Zero_64f(min_, bins_);  // a step without frames reads zero power
  } else if (units != kUnitsBypass && detector_ != kDetectorMinMax) {
    const double frames = frames_;
    for (size_t j = 0; j < q; ++j) min_[j] /= frames;
  } else if (units != kUnitsBypass && !extremes_) {
    DSP::Copy_64f(accumulator_.data(), min_, bins_);
  }
  ToScale(min_, bins_, units, scale);
  if (flip) DSP::Flip_64f_I(min_, bins_);
  if (!extremes) {
    DSP::Copy_64f(min_, max_, bins_);
    return;
  }
  ToScale(max_, bins_, units, scale);
  if (flip) DSP::Flip_64f_I(max_, bins_);
}

}  // namespace wz
