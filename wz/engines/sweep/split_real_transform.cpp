#include "wz/engines/sweep/split_real_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <numbers>

#include "dsp/convert_windowed_stride2.h"
#include "dsp/join_halves.h"

namespace wz {

SplitRealTransform::SplitRealTransform(const float* window, int n) : n_(n), quarter_(n / 4) {
  if (n < 4 || !std::has_single_bit(static_cast<unsigned>(n))) throw std::bad_alloc();
  const int half = n / 2;
  for (int h = 0; h < 2; ++h) {
    window_[h].resize(half);
    spectrum_[h].resize(quarter_ + 1);
    if (window_[h].capacity == 0 || spectrum_[h].capacity == 0) throw std::bad_alloc();
    for (int m = 0; m < half; ++m) window_[h].mem[m] = window[2 * m + h];
  }
  twiddle_.resize(quarter_ + 1);
  if (twiddle_.capacity == 0) throw std::bad_alloc();
  // The library's real transform (a complex one of n/4 points) runs twice as
  // fast as FFTW's own real transform here, and in place, where FFTW need not
  // copy the input it would otherwise keep, faster still at these lengths.
  fft_ = std::make_unique<DSP::FFT_32f>(std::bit_width(static_cast<unsigned>(half)) - 1, DSP::FFTScaleNone,
                                        DSP::FFTPlacement::kInPlace);
  // In double, so that the table adds no more than one float rounding.
  for (int k = 0; k <= quarter_; ++k) {
    const double angle = -2.0 * std::numbers::pi * k / n;
    twiddle_.mem[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
}

void SplitRealTransform::TransformHalf(int half, const int16_t* frame) {
  Cplx32f* s = spectrum_[half].mem;
  DSP::ConvertWindowedStride2_16s32f(frame + half, window_[half].mem, reinterpret_cast<float*>(s), n_ / 2);
  fft_->FwdFFTInPlace(s);
  // The packed entry 0 holds the half's bins 0 and n/4, both real; the join
  // reads them in their own places.
  const Cplx32f packed = s[0];
  s[0] = {packed.re, 0.0f};
  s[quarter_] = {packed.im, 0.0f};
}

void SplitRealTransform::Join(Cplx32f* spectrum, int first, int count) const {
  const Cplx32f* e = spectrum_[0].mem;
  const Cplx32f* o = spectrum_[1].mem;
  const Cplx32f* w = twiddle_.mem;
  const int end = first + count;
  // Bins up to n/4 read the halves' spectra directly; above, bin k reads
  // their bin n/2 - k (dsp/join_halves.h).
  const int upTo = std::min(end, quarter_ + 1);
  if (upTo > first) DSP::JoinHalves_32fc(e + first, o + first, w + first, spectrum + first, upTo - first);
  const int from = std::max(first, quarter_ + 1);
  if (end > from) {
    const int m = n_ / 2 - from;
    DSP::JoinHalvesMirrored_32fc(e + m, o + m, w + m, spectrum + from, end - from);
  }
}

}  // namespace wz
