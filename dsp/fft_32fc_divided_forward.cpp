// Complex FFT of the zr and yq libraries: the forward transform is divided by
// N and may run in place; there is no inverse. It runs
// on the process's shared FFTW plans like every other transform rather than on
// a single-precision radix-2 recurrence, whose error grows with N and whose
// in-place bit reversal would read input it had already overwritten. Only the
// forward plans are made: measuring an inverse nobody runs would double the
// planning time.

#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "platform/assert/always_assert.h"
#include "platform/ne10/fftw_transforms.h"

namespace DSP {

struct DividedFwdFFT_32fc::Impl {
  int n;
  platform::fftw::ComplexTransform forward;
};

DividedFwdFFT_32fc::DividedFwdFFT_32fc(int order) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  ALWAYS_ASSERT("dsp_arm", impl_->forward.Plan(impl_->n, platform::fftw::Transform::kComplexForward));
}

DividedFwdFFT_32fc::~DividedFwdFFT_32fc() = default;

void DividedFwdFFT_32fc::FwdFFT(Cplx32f* in, Cplx32f* out) {
  impl_->forward.Execute(detail::AsFftw(in), detail::AsFftw(out));
  // 1/N is a power of two: the product equals a division by N.
  detail::ScaleComplex(1.0f / static_cast<float>(impl_->n), out, impl_->n);
}

void DividedFwdFFT_32fc::InvFFT(Cplx32f*, Cplx32f*) {}

}  // namespace DSP
