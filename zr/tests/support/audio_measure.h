#pragma once

// The audio tests' measure: the amplitude of one tone in audio at the zr
// audio rate (31,250 samples per second).

#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace zr_test {

using namespace zr;

inline constexpr double kAudioRate = 31250.0;

// Amplitude of the sinusoid at `hz` in x (a single-bin correlation).
inline double AudioToneAmplitude(const std::vector<float>& x, double hz) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz / kAudioRate * static_cast<double>(n));
  }
  return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

}  // namespace zr_test
