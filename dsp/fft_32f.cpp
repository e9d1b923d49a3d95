// Real forward transform of N points as a complex transform of N/2 points
// plus one pass that separates the two halves' spectra. FFTW's own real
// transform writes N/2 + 1 bins, one more than the packed half spectrum
// holds, so it needed a work vector and a second pass through memory
// (copying, scaling and moving the half-rate bin), which held short
// transforms near 0.6 of the raw real transform's speed; here the complex
// transform writes straight into the caller's array and the separating pass,
// with the scaling folded into its twiddles, runs in place on it while it is
// still in cache.
//
// With x viewed as N/2 complex values z[m] = x[2m] + j x[2m+1] and Z their
// transform, for 0 < k < N/2 and B = conj(Z[N/2 - k]):
//   X[k] = (Z[k] + B) / 2 - j W^k (Z[k] - B) / 2,  W = e^(-j 2 pi / N),
//   X[N/2 - k] = conj((Z[k] + B) / 2 + j W^k (Z[k] - B) / 2),
// and X[0], X[N/2] = Re Z[0] +- Im Z[0].

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/complex.h"
#include "dsp/detail/fft_separate_halves.h"
#include "dsp/fft.h"
#include "dsp/fft_internal.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"
#include "platform/ne10/fftw_transforms.h"

namespace DSP {

struct FFT_32f::Impl {
  int n;
  // 1/N (nearest float, formed in double) for FFTScaleForward, else exactly 1.
  float scale;
  // The complex transform of N/2 points; not planned for N = 1.
  platform::fftw::OutOfPlaceComplexTransform halfLength;
  // -j W^k x scale / 2 for k = 1 .. N/4 (entry 0 unused), formed in double.
  Vector<Cplx32f> twiddles;
};

FFT_32f::FFT_32f(int order, FFTScaling scaling) : impl_(new Impl) {
  const int n = detail::FftLength(order);
  impl_->n = n;
  impl_->scale = scaling == FFTScaleForward ? static_cast<float>(1.0 / n) : 1.0f;
  if (n == 1) {
    return;
  }
  ALWAYS_ASSERT("dsp_arm", impl_->halfLength.Plan(n / 2, platform::fftw::Transform::kComplexForward));
  const int quarter = n / 4;
  impl_->twiddles.resize(quarter + 1);
  const double halfScale = 0.5 * impl_->scale;
  for (int k = 1; k <= quarter; ++k) {
    // -j e^(-j theta) = -sin theta - j cos theta.
    const double theta = 2.0 * std::numbers::pi * k / n;
    impl_->twiddles[k] = {static_cast<float>(-halfScale * std::sin(theta)),
                           static_cast<float>(-halfScale * std::cos(theta))};
  }
}

FFT_32f::~FFT_32f() = default;

void FFT_32f::FwdFFT(float* in, Cplx32f* out) {
  const int n = impl_->n;
  const float scale = impl_->scale;
  if (n == 1) {
    out[0] = {in[0] * scale, in[0] * scale};
    return;
  }
  // Even and odd samples as the real and imaginary parts of N/2 values.
  impl_->halfLength.Execute(reinterpret_cast<fftwf_complex*>(in), detail::AsFftw(out));
  const Cplx32f z0 = out[0];
  detail::SeparateHalves(out, impl_->twiddles.mem, 1, n / 4, 0.5f * scale);
  out[0] = {(z0.re + z0.im) * scale, (z0.re - z0.im) * scale};
}

void FFT_32f::FwdPower(float* in, Cplx32f* work, double* power, int first, int count) {
  const int n = impl_->n;
  ALWAYS_ASSERT("dsp_arm", first >= 0 && count >= 0 && first + count <= detail::PackedEntries(n));
  if (count == 0) {
    return;
  }
  if (n == 1) {
    FwdFFT(in, work);
  } else {
    // Entry k is separated together with its mirror N/2 - k: the pass starts
    // at the lowest of the slice's entries and mirrors.
    const float scale = impl_->scale;
    impl_->halfLength.Execute(reinterpret_cast<fftwf_complex*>(in), detail::AsFftw(work));
    const int from = std::max(1, std::min(first, n / 2 - (first + count - 1)));
    detail::SeparateHalves(work, impl_->twiddles.mem, from, n / 4, 0.5f * scale);
    const Cplx32f z0 = work[0];
    work[0] = {(z0.re + z0.im) * scale, (z0.re - z0.im) * scale};
  }
  PowerSpectrum_32fc64f(work + first, power, count);
}

void FFT_32f::InvFFT(Cplx32f*, float*) {}

}  // namespace DSP
