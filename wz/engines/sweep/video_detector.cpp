#include "wz/engines/sweep/video_detector.h"

#include <algorithm>
#include <cmath>

namespace wz {
namespace {

constexpr double kDbPerLn = 4.342944819;           // 10 / ln 10
constexpr double kMilliwattToMillivolt = 223.6;    // sqrt(50 ohm x 1 mW) in mV
constexpr double kDbmToMillivoltOffset = 46.9897;  // dB
constexpr double kLn10Over20 = 0.115129255;

double ToScale(double v, int units, int scale) {
  switch (units) {
    case kUnitsPower:
    case kUnitsBypass:
      if (scale == kScaleDb) return 10.0 * std::log10(v);
      if (scale == kScaleMillivolts) return std::sqrt(v) * kMilliwattToMillivolt;
      return v;
    case kUnitsVoltage:
      if (scale == kScaleDb) return 10.0 * std::log10(v * v);
      if (scale == kScaleMillivolts) return v * kMilliwattToMillivolt;
      return v * v;
    case kUnitsLog:
      if (scale == kScaleMillivolts) return std::exp((v + kDbmToMillivoltOffset) * kLn10Over20);
      if (scale == kScaleLinear) return std::pow(10.0, v / 10.0);
      return v;
    default:
      return v;
  }
}

}  // namespace

VideoDetector::VideoDetector(int bins, double alpha)
    : bins_(bins), alpha_(alpha), accumulator_(static_cast<size_t>(bins)) {}

double VideoDetector::InUnits(double power, int units) {
  if (units == kUnitsVoltage) return std::sqrt(power);
  if (units == kUnitsLog) return kDbPerLn * std::log(power);
  return power;
}

void VideoDetector::Begin(double* min, double* max, int detector) {
  min_ = min;
  max_ = max;
  detector_ = detector;
  frames_ = 0;
  weight_ = 1.0;
  count_ = 2;
  extremes_ = false;
  std::fill(min, min + bins_, 0.0);
  std::fill(max, max + bins_, 0.0);
  std::fill(accumulator_.begin(), accumulator_.end(), 0.0);
}

void VideoDetector::Add(const double* values) {
  ++frames_;
  const size_t q = static_cast<size_t>(bins_);
  if (detector_ != kDetectorMinMax) {
    for (size_t j = 0; j < q; ++j) min_[j] += values[j];
    return;
  }
  if (weight_ > alpha_) {
    for (size_t j = 0; j < q; ++j) accumulator_[j] = accumulator_[j] * (1.0 - weight_) + values[j] * weight_;
    weight_ = 1.0 / count_;
    ++count_;
    return;
  }
  for (size_t j = 0; j < q; ++j) accumulator_[j] = accumulator_[j] * (1.0 - alpha_) + values[j] * alpha_;
  if (!extremes_) {
    std::copy(accumulator_.begin(), accumulator_.end(), min_);
    std::copy(accumulator_.begin(), accumulator_.end(), max_);
    extremes_ = true;
    return;
  }
  for (size_t j = 0; j < q; ++j) {
    min_[j] = std::min(accumulator_[j], min_[j]);
    max_[j] = std::max(accumulator_[j], max_[j]);
  }
}

void VideoDetector::Finish(int units, int scale, bool flip) {
  const size_t q = static_cast<size_t>(bins_);
  if (units == kUnitsBypass) {
    // One frame, taken as it is.
    std::copy(min_, min_ + q, max_);
  } else if (detector_ != kDetectorMinMax) {
    for (size_t j = 0; j < q; ++j) min_[j] /= std::max(frames_, 1);
    std::copy(min_, min_ + q, max_);
  } else if (!extremes_) {
    std::copy(accumulator_.begin(), accumulator_.end(), min_);
    std::copy(accumulator_.begin(), accumulator_.end(), max_);
  }
  for (size_t j = 0; j < q; ++j) {
    min_[j] = ToScale(min_[j], units, scale);
    max_[j] = ToScale(max_[j], units, scale);
  }
  if (flip) {
    std::reverse(min_, min_ + q);
    std::reverse(max_, max_ + q);
  }
}

}  // namespace wz
