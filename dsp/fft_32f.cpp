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
  FFTPlacement placement;
  // The complex transform of N/2 points, planned for the object's placement
  // only; neither is planned for N = 1.
  platform::fftw::OutOfPlaceComplexTransform halfLength;
  platform::fftw::AlignedComplexTransform halfLengthInPlace;
  // -j W^k x scale / 2 for k = 1 .. N/4 (entry 0 unused), formed in double.
  Vector<Cplx32f> twiddles;
};

FFT_32f::FFT_32f(int order, FFTScaling scaling) : FFT_32f(order, scaling, FFTPlacement::kOutOfPlace) {}

FFT_32f::FFT_32f(int order, FFTScaling scaling, FFTPlacement placement) : impl_(new Impl) {
  const int n = detail::FftLength(order);
  impl_->n = n;
  impl_->scale = scaling == FFTScaleForward ? static_cast<float>(1.0 / n) : 1.0f;
  impl_->placement = placement;
  if (n == 1) {
    return;
  }
  if (placement == FFTPlacement::kInPlace) {
    ALWAYS_ASSERT("dsp_arm",
                  impl_->halfLengthInPlace.Plan(n / 2, platform::fftw::Transform::kComplexForward, true));
  } else {
    ALWAYS_ASSERT("dsp_arm", impl_->halfLength.Plan(n / 2, platform::fftw::Transform::kComplexForward));
  }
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

// The transform of the even and odd samples as the real and imaginary parts
// of N/2 values is in z: its entries from `from` upwards (with their
// mirrors) and entry 0 become the packed half spectrum's.
void FFT_32f::Separate(Cplx32f* z, int from) const {
  const float scale = impl_->scale;
  const Cplx32f z0 = z[0];
  detail::SeparateHalves(z, impl_->twiddles.mem, from, impl_->n / 4, 0.5f * scale);
  z[0] = {(z0.re + z0.im) * scale, (z0.re - z0.im) * scale};
}

void FFT_32f::FwdFFT(float* in, Cplx32f* out) {
  ALWAYS_ASSERT("dsp_arm", impl_->placement == FFTPlacement::kOutOfPlace);
  if (impl_->n == 1) {
    out[0] = {in[0] * impl_->scale, in[0] * impl_->scale};
    return;
  }
  impl_->halfLength.Execute(reinterpret_cast<fftwf_complex*>(in), detail::AsFftw(out));
  Separate(out, 1);
}

void FFT_32f::FwdFFTInPlace(Cplx32f* data) {
  ALWAYS_ASSERT("dsp_arm", impl_->placement == FFTPlacement::kInPlace);
  if (impl_->n == 1) {
    const float x = data[0].re * impl_->scale;
    data[0] = {x, x};
    return;
  }
  impl_->halfLengthInPlace.Execute(detail::AsFftw(data), detail::AsFftw(data));
  Separate(data, 1);
}

void FFT_32f::FwdSlice(float* in, Cplx32f* work, int first, int count) {
  const int n = impl_->n;
  ALWAYS_ASSERT("dsp_arm", first >= 0 && count >= 0 && first + count <= detail::PackedEntries(n));
  if (count == 0) {
    return;
  }
  if (n == 1) {
    FwdFFT(in, work);
    return;
  }
  ALWAYS_ASSERT("dsp_arm", impl_->placement == FFTPlacement::kOutOfPlace);
  impl_->halfLength.Execute(reinterpret_cast<fftwf_complex*>(in), detail::AsFftw(work));
  // Entry k is separated together with its mirror N/2 - k: the pass starts
  // at the lowest of the slice's entries and mirrors.
  Separate(work, std::max(1, std::min(first, n / 2 - (first + count - 1))));
}

void FFT_32f::InvFFT(Cplx32f*, float*) {}

}  // namespace DSP
