/*
 * Runs double-precision complex transforms on single-precision plans. Each call narrows its input
 * into the object's work vector, transforms it there in place and widens the result, so accuracy
 * is that of float. Both directions share that vector, so calls on one object must not overlap in
 * time.
 */
#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "dsp/vector.h"

namespace DSP {

struct FFT_64fc::Impl {
  int n;
  // Both run in place on work, which is all they ever see.
  detail::WorkPlan forward;
  detail::WorkPlan inverse;
  Vector<Cplx32f> work;  // the block in single precision
};

namespace {

void Narrow(const Cplx64f* in, Cplx32f* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = {static_cast<float>(in[i].re), static_cast<float>(in[i].im)};
  }
}

void Widen(const Cplx32f* in, Cplx64f* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = {in[i].re, in[i].im};
  }
}

}  // namespace

FFT_64fc::FFT_64fc(int order) : impl_(new Impl) {
  impl_->n = detail::FftLength(order);
  // The final true plans in-place transforms, matching Execute(work, work) below.
  impl_->forward.Plan(impl_->n, platform::fftw::Transform::kComplexForward, true);
  impl_->inverse.Plan(impl_->n, platform::fftw::Transform::kComplexInverse, true);
  impl_->work.resize(impl_->n);
}

FFT_64fc::~FFT_64fc() = default;

// in is read completely before out is written, so the two may be the same array.
void FFT_64fc::FwdFFT(const Cplx64f* in, Cplx64f* out) {
  Cplx32f* work = impl_->work.mem;
  Narrow(in, work, impl_->n);
  impl_->forward.Execute(work, work);
  Widen(work, out, impl_->n);
}

void FFT_64fc::InvFFT(const Cplx64f* in, Cplx64f* out) {
  Cplx32f* work = impl_->work.mem;
  Narrow(in, work, impl_->n);
  impl_->inverse.Execute(work, work);
  Widen(work, out, impl_->n);
}

}  // namespace DSP
