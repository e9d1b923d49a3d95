// Real double-precision FFT: a single-precision real transform between a
// narrowing and a widening step.

#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "dsp/vector.h"

namespace DSP {

struct FFT_64f::Impl {
  explicit Impl(int order) : n(detail::FftLength(order)), inner(order, FFTScaleForward) {
    narrowed.resize(n);
    packed.resize(detail::PackedEntries(n));
  }

  int n;
  FFT_32f inner;  // divides by N, as this class's forward transform must
  Vector<float> narrowed;
  Vector<Cplx32f> packed;
};

FFT_64f::FFT_64f(int order) : impl_(new Impl(order)) {}

FFT_64f::~FFT_64f() = default;

void FFT_64f::FwdFFT(double* in, Cplx64f* out) {
  const int n = impl_->n;
  float* narrowed = impl_->narrowed.mem;
  for (int i = 0; i < n; ++i) {
    narrowed[i] = static_cast<float>(in[i]);
  }
  const Cplx32f* packed = impl_->packed.mem;
  impl_->inner.FwdFFT(narrowed, impl_->packed.mem);
  for (int k = 0; k < detail::PackedEntries(n); ++k) {
    out[k] = {packed[k].re, packed[k].im};
  }
}

void FFT_64f::InvFFT(Cplx64f* in, double* out) { detail::PackedRealInverseDft_64f(in, out, impl_->n); }

}  // namespace DSP
