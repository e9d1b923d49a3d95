// Complex FFT: the forward transform is never divided by N; the inverse is
// divided by N unless the scaling asks for none or for a divided forward
// transform (which this class does not honour: callers rely on the undivided
// forward result).

#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "platform/assert/always_assert.h"

namespace DSP {

struct FFT_32fc::Impl {
  detail::ComplexPlan plan;
  // Set for an undivided inverse: FFTW's own inverse is undivided, so the
  // layer's division by N and a multiplication by N again would be two
  // passes over every block for nothing but rounding.
  bool undividedInverse = false;
  platform::fftw::ComplexTransform inverse;
};

FFT_32fc::FFT_32fc(int order, FFTScaling scaling) : impl_(new Impl) {
  const int n = detail::FftLength(order);
  impl_->plan = detail::MakeComplexPlan(n);
  impl_->undividedInverse = scaling == FFTScaleForward || scaling == FFTScaleNone;
  if (impl_->undividedInverse) {
    ALWAYS_ASSERT("dsp_arm", impl_->inverse.Plan(n, platform::fftw::Transform::kComplexInverse));
  }
}

FFT_32fc::~FFT_32fc() = default;

void FFT_32fc::FwdFFT(Cplx32f* in, Cplx32f* out) {
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(out), detail::AsNe10(in), impl_->plan.get(), 0);
}

void FFT_32fc::InvFFT(Cplx32f* in, Cplx32f* out) {
  // Both inverses leave an out-of-place input as it was, so no copy of the
  // input is needed.
  if (impl_->undividedInverse) {
    impl_->inverse.Execute(detail::AsFftw(in), detail::AsFftw(out));
    return;
  }
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(out), detail::AsNe10(in), impl_->plan.get(), 1);
}

}  // namespace DSP
