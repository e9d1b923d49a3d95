// Complex FFT of the zr build (also linked by the yq library): the forward
// transform is divided by N and may run in place; there is no inverse. It runs
// on the same FFT layer as every other transform rather than on a
// single-precision radix-2 recurrence, whose error grows with N and whose
// in-place bit reversal would read input it had already overwritten.

#include "dsp/fft.h"
#include "dsp/fft_internal.h"

namespace DSP {

struct FFT_32fc::Impl {
  int n;
  detail::ComplexPlan plan;
};

FFT_32fc::FFT_32fc(int order) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  impl_->plan = detail::MakeComplexPlan(impl_->n);
}

FFT_32fc::~FFT_32fc() = default;

void FFT_32fc::FwdFFT(Cplx32f* in, Cplx32f* out) {
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(out), detail::AsNe10(in), impl_->plan.get(), 0);
  // 1/N is a power of two: the product equals a division by N.
  detail::ScaleComplex(1.0f / static_cast<float>(impl_->n), out, impl_->n);
}

void FFT_32fc::InvFFT(Cplx32f*, Cplx32f*) {}

}  // namespace DSP
