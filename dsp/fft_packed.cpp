/*
 * Expands packed half spectra of real signals, either into a full complex spectrum or directly
 * into samples. Both routines read entry 0 as two real bins, DC and half rate.
 */
#include <cmath>
#include <numbers>

#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "platform/assert/always_assert.h"

namespace DSP {

void ConjPerm_32fc(const float* packed, Cplx32f* dst, int len) {
  ALWAYS_ASSERT("dsp_arm", len % 2 == 0);
  if (!packed || !dst || len < 2) {
    return;
  }
  const int half = len / 2;
  dst[0] = {packed[0], 0.0f};
  dst[half] = {packed[1], 0.0f};
  // For len = 8, k = 1 .. 3 fills bins 1 .. 3 and 7 .. 5.
  for (int k = 1; k < half; ++k) {
    dst[k] = {packed[2 * k], packed[2 * k + 1]};
    dst[len - k] = {packed[2 * k], -packed[2 * k + 1]};
  }
}

namespace detail {

void PackedRealInverseDft_64f(const Cplx64f* in, double* out, int n) {
  if (n == 1) {
    out[0] = in[0].re;
    return;
  }
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const int half = n / 2;
  for (int i = 0; i < n; ++i) {
    double sum = in[0].re;
    for (int k = 1; k < half; ++k) {
      const double theta = ((i * kTwoPi) * k) / n;
      // Bins k and n - k are conjugates: together they give twice the real part.
      sum += 2.0 * in[k].re * std::cos(theta);
      sum -= 2.0 * in[k].im * std::sin(theta);
    }
    // The half-rate bin, +-in[0].im.
    sum += in[0].im * std::cos(((i * kTwoPi) * half) / n);
    out[i] = sum;
  }
}

}  // namespace detail
}  // namespace DSP
