#pragma once

// Measurements on delivered I/Q blocks: the complex amplitude of a tone at a
// known frequency (a single-bin correlation, so other tones and noise average
// out), and the position of a burst's rising edge.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "dsp/types.h"

namespace zr_test {

using namespace zr;

// Amplitude of the tone at `cyclesPerSample` in x (the mean of x against the
// conjugate tone).
inline double ToneAmplitude(const std::vector<std::complex<double>>& x, double cyclesPerSample) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(n));
  }
  return std::abs(sum) / static_cast<double>(x.size());
}

inline double Db(double amplitude) { return 20.0 * std::log10(amplitude); }

inline std::vector<std::complex<double>> ToComplex(const std::vector<Cplx32f>& v, double scale = 1.0) {
  std::vector<std::complex<double>> out;
  out.reserve(v.size());
  for (const Cplx32f& s : v) out.emplace_back(s.re * scale, s.im * scale);
  return out;
}

inline std::vector<std::complex<double>> ToComplex(const std::vector<Cplx16s>& v) {
  std::vector<std::complex<double>> out;
  out.reserve(v.size());
  for (const Cplx16s& s : v) out.emplace_back(s.re / 32768.0, s.im / 32768.0);
  return out;
}

// First position at or after `from` where |x| rises through `level`, as the
// linear interpolation between the two samples around it; -1 when none.
inline double RisingEdge(const std::vector<std::complex<double>>& x, size_t from, double level) {
  for (size_t n = std::max<size_t>(from, 1); n < x.size(); ++n) {
    const double a = std::abs(x[n - 1]);
    const double b = std::abs(x[n]);
    if (a < level && b >= level) return static_cast<double>(n - 1) + (level - a) / (b - a);
  }
  return -1.0;
}

}  // namespace zr_test
