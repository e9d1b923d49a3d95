// Real double-precision FFT of the zr and yq libraries: a direct transform in
// double, O(N^2) sines and cosines. The calibration code runs it at N = 64,
// where the direct sum costs little and keeps the full double precision.

#include <cmath>
#include <numbers>

#include "dsp/fft.h"
#include "dsp/fft_internal.h"

namespace DSP {

struct DirectFFT_64f::Impl {
  int n;
};

DirectFFT_64f::DirectFFT_64f(int order) : impl_(new Impl{detail::FftLength(order)}) {}

DirectFFT_64f::~DirectFFT_64f() = default;

void DirectFFT_64f::FwdFFT(double* in, Cplx64f* out) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const int n = impl_->n;
  const int half = n / 2;
  const int entries = detail::PackedEntries(n);
  for (int k = 0; k < entries; ++k) {
    out[k] = {0.0, 0.0};
  }
  for (int k = 0; k <= half; ++k) {
    for (int i = 0; i < n; ++i) {
      const double x = in[i];
      const double theta = ((k * kTwoPi) * i) / n;
      if (k == 0) {
        out[0].re += x;
      } else if (k < half) {
        out[k].re = std::fma(x, std::cos(theta), out[k].re);
        out[k].im = std::fma(-x, std::sin(theta), out[k].im);
      }
      // The half-rate bin (for N = 1 the DC bin itself) goes to entry 0.
      if (k == half) {
        out[0].im = std::fma(x, std::cos(theta), out[0].im);
      }
    }
  }
  for (int k = 0; k < entries; ++k) {
    out[k].re /= n;
    out[k].im /= n;
  }
}

void DirectFFT_64f::InvFFT(Cplx64f* in, double* out) { detail::PackedRealInverseDft_64f(in, out, impl_->n); }

}  // namespace DSP
