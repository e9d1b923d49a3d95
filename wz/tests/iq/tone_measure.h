#pragma once

// Frequency and level of a single complex tone, for the I/Q engine tests.

#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "dsp/types.h"

namespace wz_test {

struct ToneFit {
  double cyclesPerSample = 0.0;
  double amplitude = 0.0;
};

// The mean phase step between neighbours gives the frequency; the mean
// magnitude the amplitude.
inline ToneFit FitTone(std::span<const Cplx32f> s) {
  std::complex<double> step{0.0, 0.0};
  double magnitude = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const std::complex<double> x{s[i].re, s[i].im};
    magnitude += std::abs(x);
    if (i > 0) step += x * std::conj(std::complex<double>{s[i - 1].re, s[i - 1].im});
  }
  return {std::arg(step) / (2 * std::numbers::pi), magnitude / static_cast<double>(s.size())};
}

// RMS magnitude.
inline double Rms(std::span<const Cplx32f> s) {
  double power = 0.0;
  for (const Cplx32f& x : s) power += double{x.re} * x.re + double{x.im} * x.im;
  return std::sqrt(power / static_cast<double>(s.size()));
}

}  // namespace wz_test
