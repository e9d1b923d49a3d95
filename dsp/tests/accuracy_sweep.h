#pragma once

// Support for the accuracy tests of the elementary-function kernels.

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <vector>

namespace dsp_test {

// Distance in units of the last place between a result and the exact value
// (taken in long double), measured at the exact value rounded to T.
template <typename T>
double UlpError(T actual, long double exact) {
  const T nearest = static_cast<T>(exact);
  const T ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<T>::infinity()) - std::fabs(nearest);
  return static_cast<double>(std::fabs(actual - exact) / ulp);
}

// Runs kernel(buffer, buffer, length) in place over `values` laid end to end
// `copies` times, for each count of copies listed, so that every value meets
// both the whole vectors and the loop that finishes their last partial block;
// then check(out) for each copy's outputs (out[i] is values[i]'s).
template <typename T, typename Kernel, typename Check>
void ForEachCopyInPlace(const std::vector<T>& values, std::initializer_list<size_t> copies, Kernel kernel,
                        Check check) {
  for (const size_t count : copies) {
    std::vector<T> buffer;
    for (size_t c = 0; c < count; ++c) buffer.insert(buffer.end(), values.begin(), values.end());
    kernel(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    for (size_t at = 0; at < buffer.size(); at += values.size()) check(buffer.data() + at);
  }
}

}  // namespace dsp_test
