// Complex FFT of the canonical build: the forward transform is never divided
// by N; the inverse is divided by N unless the scaling asks for none or for a
// divided forward transform (which this class does not honour: callers rely on
// the undivided forward result).

#include "dsp/arithmetic.h"
#include "dsp/fft.h"
#include "dsp/fft_internal.h"

namespace DSP {

struct FFT_32fc::Impl {
  int n;
  FFTScaling scaling;
  detail::ComplexPlan plan;
};

FFT_32fc::FFT_32fc(int order, FFTScaling scaling) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  impl_->scaling = scaling;
  impl_->plan = detail::MakeComplexPlan(impl_->n);
}

FFT_32fc::~FFT_32fc() = default;

void FFT_32fc::FwdFFT(Cplx32f* in, Cplx32f* out) {
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(out), detail::AsNe10(in), impl_->plan.get(), 0);
}

void FFT_32fc::InvFFT(Cplx32f* in, Cplx32f* out) {
  // The layer's inverse is divided by N and leaves an out-of-place input as it
  // was, so no copy of the input is needed.
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(out), detail::AsNe10(in), impl_->plan.get(), 1);
  if (impl_->scaling == FFTScaleForward || impl_->scaling == FFTScaleNone) {
    detail::ScaleComplex(static_cast<float>(impl_->n), out, impl_->n);
  }
}

}  // namespace DSP
