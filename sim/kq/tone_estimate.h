#pragma once

// For tests: the frequency of the one tone in a complex sample block, from
// the mean phase step between neighbouring samples (exact for a clean tone
// within +-fs/2), and the block's RMS amplitude.

#include <complex>
#include <numbers>

namespace sim::kq {

// In either precision (the ARM build delivers complex floats).
template <class T>
double ToneFrequencyHz(const std::complex<T>* x, int n, double sampleRate) {
  std::complex<double> sum = 0.0;
  for (int i = 1; i < n; ++i) {
    sum += std::complex<double>(x[i]) * std::conj(std::complex<double>(x[i - 1]));
  }
  return std::arg(sum) * sampleRate / (2.0 * std::numbers::pi);
}

template <class T>
double RmsAmplitude(const std::complex<T>* x, int n) {
  double power = 0.0;
  for (int i = 0; i < n; ++i) power += std::norm(std::complex<double>(x[i]));
  return n > 0 ? std::sqrt(power / n) : 0.0;
}

}  // namespace sim::kq
