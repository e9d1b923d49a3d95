#include "wz/engines/sweep/video_iir.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "wz/engines/sweep/fft_window.h"

namespace wz {
namespace {

// Four times the 80 MS/s sample rate: VBW times the length of one hop of N/4
// samples is N / (4 x 80e6) x VBW.
constexpr double kHopRate = 320e6;
constexpr double kDbPerLn = 4.342944819;            // 10 / ln 10
constexpr double kMilliwattToMillivolt = 223.6;     // sqrt(50 ohm x 1 mW) in mV
constexpr double kDbmToMillivoltOffset = 46.9897;   // dB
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

VideoIIR::VideoIIR(const SweepProcessing& settings, const SweepInfo* info)
    : n_(info->fftSize),
      q_(info->fftSize / 4),
      w_(info->fftSize / 8),
      hop_(static_cast<int>((info->fftSize - info->zeroFillCount) * 0.25)) {
  const int quotient = hop_ > 0 ? (info->samplesPerStep - n_) / hop_ : -1;
  frames_ = quotient < 0 ? 1 : quotient + 1;
  alpha_ = std::min(1.0, n_ / kHopRate * settings.vbw);

  window_.resize(n_);
  frame_.resize(n_);
  spectrum_.resize(n_ / 2 + 1);
  if (window_.capacity == 0 || frame_.capacity == 0 || spectrum_.capacity == 0) throw std::bad_alloc();
  values_.resize(static_cast<size_t>(q_));
  accumulator_.resize(static_cast<size_t>(q_));
  if (!fft_.Plan(n_)) throw std::bad_alloc();

  std::vector<double> window(static_cast<size_t>(n_));
  WZ::GenFFTWindow(settings.rbwShape, window.data(), n_, info->zeroFillCount);
  const double scale = 1.0 / (32768.0 * n_);
  for (int i = 0; i < n_; ++i) window_.mem[i] = static_cast<float>(window[static_cast<size_t>(i)] * scale);
}

void VideoIIR::Transform(const int16_t* in, int first, int units) {
  float* f = frame_.mem;
  const float* w = window_.mem;
  for (int i = 0; i < n_; ++i) f[i] = static_cast<float>(in[i]) * w[i];
  fft_.Execute(f, reinterpret_cast<fftwf_complex*>(spectrum_.mem));
  const Cplx32f* s = spectrum_.mem;
  for (int j = 0; j < q_; ++j) {
    const int bin = first + j;
    double power;
    if (bin == 0) {
      // Bin 0 of the packed half spectrum carries the DC and Nyquist terms.
      const double dc = s[0].re;
      const double nyquist = s[n_ / 2].re;
      power = dc * dc + nyquist * nyquist;
    } else {
      const double re = s[bin].re;
      const double im = s[bin].im;
      power = re * re + im * im;
    }
    double v = power;
    if (units == kUnitsVoltage) v = std::sqrt(power);
    else if (units == kUnitsLog) v = kDbPerLn * std::log(power);
    values_[static_cast<size_t>(j)] = v;
  }
}

void VideoIIR::Process(const int16_t* in, double* min, double* max, int binOffset, int units, int detector,
                       int scale, bool flip) {
  const size_t q = static_cast<size_t>(q_);
  std::fill(min, min + q, 0.0);
  std::fill(max, max + q, 0.0);
  std::fill(accumulator_.begin(), accumulator_.end(), 0.0);
  // A slice that would leave the half spectrum is a plan's mistake; keep it
  // inside so that no frame reads past the transform.
  const int first = std::clamp(w_ + (flip ? 1 - binOffset : binOffset), 0, n_ / 2 - q_);

  if (units == kUnitsBypass) {
    Transform(in, first, kUnitsPower);
    std::copy(values_.begin(), values_.end(), min);
    std::copy(values_.begin(), values_.end(), max);
  } else {
    double weight = 1.0;
    int count = 2;
    bool extremes = false;
    for (int f = 0; f < frames_; ++f) {
      Transform(in + static_cast<ptrdiff_t>(f) * hop_, first, units);
      if (detector != kDetectorMinMax) {
        for (size_t j = 0; j < q; ++j) min[j] += values_[j];
        continue;
      }
      if (weight > alpha_) {
        for (size_t j = 0; j < q; ++j) accumulator_[j] = accumulator_[j] * (1.0 - weight) + values_[j] * weight;
        weight = 1.0 / count;
        ++count;
        continue;
      }
      for (size_t j = 0; j < q; ++j) accumulator_[j] = accumulator_[j] * (1.0 - alpha_) + values_[j] * alpha_;
      if (!extremes) {
        std::copy(accumulator_.begin(), accumulator_.end(), min);
        std::copy(accumulator_.begin(), accumulator_.end(), max);
        extremes = true;
      } else {
        for (size_t j = 0; j < q; ++j) {
          min[j] = std::min(accumulator_[j], min[j]);
          max[j] = std::max(accumulator_[j], max[j]);
        }
      }
    }
    if (detector != kDetectorMinMax) {
      for (size_t j = 0; j < q; ++j) min[j] /= frames_;
      std::copy(min, min + q, max);
    } else if (!extremes) {
      std::copy(accumulator_.begin(), accumulator_.end(), min);
      std::copy(accumulator_.begin(), accumulator_.end(), max);
    }
  }
  for (size_t j = 0; j < q; ++j) {
    min[j] = ToScale(min[j], units, scale);
    max[j] = ToScale(max[j], units, scale);
  }
  if (flip) {
    std::reverse(min, min + q);
    std::reverse(max, max + q);
  }
}

}  // namespace wz
