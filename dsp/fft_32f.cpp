#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "dsp/vector.h"

namespace DSP {

struct FFT_32f::Impl {
  int n;
  // 1/N (nearest float, formed in double) for FFTScaleForward, else exactly 1.
  float scale;
  detail::RealPlan plan;
  Vector<Cplx32f> bins;  // the plan's output, bins 0 .. N/2
};

FFT_32f::FFT_32f(int order, FFTScaling scaling) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  impl_->scale = scaling == FFTScaleForward ? static_cast<float>(1.0 / impl_->n) : 1.0f;
  impl_->plan = detail::MakeRealPlan(impl_->n);
  impl_->bins.resize(impl_->n / 2 + 1);
}

FFT_32f::~FFT_32f() = default;

void FFT_32f::FwdFFT(float* in, Cplx32f* out) {
  const int n = impl_->n;
  const float scale = impl_->scale;
  Cplx32f* bins = impl_->bins.mem;
  ne10_fft_r2c_1d_float32_neon(detail::AsNe10(bins), in, impl_->plan.get());
  // DC and half-rate bins are real; they share entry 0. The other entries
  // are bins 1 .. N/2 - 1 as they stand, scaled in one vector pass.
  const float dc = bins[0].re;
  const float halfRate = bins[n / 2].re;
  detail::ScaleFloats(reinterpret_cast<const float*>(bins + 1), reinterpret_cast<float*>(out + 1), n - 2,
                      scale);
  out[0] = {dc * scale, halfRate * scale};
}

void FFT_32f::InvFFT(Cplx32f*, float*) {}

}  // namespace DSP
