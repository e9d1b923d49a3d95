#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "dsp/vector.h"

namespace DSP {

struct FFT_64fc::Impl {
  int n;
  detail::ComplexPlan plan;
  Vector<Cplx32f> work;  // the block in single precision, transformed in place
};

namespace {

void Narrow(const Cplx64f* in, Cplx32f* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = {static_cast<float>(in[i].re), static_cast<float>(in[i].im)};
  }
}

void Widen(const Cplx32f* in, double scale, Cplx64f* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = {in[i].re * scale, in[i].im * scale};
  }
}

}  // namespace

FFT_64fc::FFT_64fc(int order) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  impl_->plan = detail::MakeComplexPlan(impl_->n);
  impl_->work.resize(impl_->n);
}

FFT_64fc::~FFT_64fc() = default;

void FFT_64fc::FwdFFT(const Cplx64f* in, Cplx64f* out) {
  Cplx32f* work = impl_->work.mem;
  Narrow(in, work, impl_->n);
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(work), detail::AsNe10(work), impl_->plan.get(), 0);
  Widen(work, 1.0, out, impl_->n);
}

void FFT_64fc::InvFFT(const Cplx64f* in, Cplx64f* out) {
  Cplx32f* work = impl_->work.mem;
  Narrow(in, work, impl_->n);
  // The layer divides the inverse by N; this class does not.
  ne10_fft_c2c_1d_float32_neon(detail::AsNe10(work), detail::AsNe10(work), impl_->plan.get(), 1);
  Widen(work, impl_->n, out, impl_->n);
}

}  // namespace DSP
