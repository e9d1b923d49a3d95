#pragma once

// What the tests of the four-step transform share: arrays on and off FFTW's
// alignment, noise, FFTW's own plan of the whole length as the reference, and
// the error measure against it.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ne10/fftw_transforms.h"

namespace platform::fftw::four_step_test {

struct ComplexArray {
  explicit ComplexArray(int n) : memory(fftwf_alloc_complex(static_cast<size_t>(n) + 1)) {}
  ~ComplexArray() { fftwf_free(memory); }
  ComplexArray(const ComplexArray&) = delete;
  ComplexArray& operator=(const ComplexArray&) = delete;
  // One complex value past the start is off FFTW's SIMD alignment.
  fftwf_complex* At(bool aligned) const { return aligned ? memory : memory + 1; }
  fftwf_complex* memory;
};

inline void FillNoise(fftwf_complex* data, int n, uint32_t seed) {
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data[i][0] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    seed = seed * 1664525u + 1013904223u;
    data[i][1] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
}

// FFTW's own plan of the whole length, on arrays of its own.
inline std::vector<float> Reference(const fftwf_complex* in, int n, Transform direction) {
  ComplexArray work(n);
  const int sign = direction == Transform::kComplexForward ? FFTW_FORWARD : FFTW_BACKWARD;
  fftwf_plan plan = fftwf_plan_dft_1d(n, work.memory, work.memory, sign, FFTW_ESTIMATE);
  std::memcpy(work.memory, in, sizeof(fftwf_complex) * static_cast<size_t>(n));
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  const float* values = &work.memory[0][0];
  return std::vector<float>(values, values + 2 * static_cast<size_t>(n));
}

// Largest difference relative to the largest reference magnitude: a few
// single-precision rounding steps of log2(n) stages.
inline double RelativeError(const fftwf_complex* result, const std::vector<float>& reference) {
  double error = 0.0;
  double largest = 0.0;
  for (size_t i = 0; i < reference.size(); ++i) {
    error = std::max(error, static_cast<double>(std::abs((&result[0][0])[i] - reference[i])));
    largest = std::max(largest, static_cast<double>(std::abs(reference[i])));
  }
  return error / largest;
}

inline constexpr double kTolerance = 2e-6;

}  // namespace platform::fftw::four_step_test
