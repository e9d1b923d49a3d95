/*
 * Plans the window and the transform once in the constructor, then runs each block through its own
 * work buffer. The caller's block is changed only by the conjugation, which a second one undoes.
 */
#include "kq/engines/shared/realtime_fft.h"

#include <cmath>

#include "kq/engines/shared/negative_frequencies_first.h"
#include "kq/engines/shared/window_shapes.h"
#include "platform_on_dsp/ipp/ipp.h"

namespace kq {

RealTimeFFT::RealTimeFFT(double rbw, double sampleRate, bool conjugateInput)
    : conjugate(conjugateInput) {
  // N is the smallest power of two reaching 3.2 x sampleRate / rbw. For a ratio of 1000, 3200
  // rounds up to N = 4096 and L is about 2020.
  order = static_cast<int>(std::ceil(std::log(sampleRate / (rbw / 3.2)) / std::log(2.0)));
  fftSize = 1 << order;
  windowLength = static_cast<int>(2.02 / (rbw * fftSize / sampleRate) * fftSize);
  const int n = fftSize;
  const int l = windowLength;
  window_ = AlignedArray<Ipp64fc>(l);
  work_ = AlignedArray<Ipp64fc>(n);
  scratch_ = AlignedArray<double>(n);
  spec_ = std::make_unique<IppsFFT_64fc>(order, IPP_FFT_DIV_FWD_BY_N);

  double sum = 0.0;
  for (int i = 0; i < l; ++i) {
    scratch_[i] = static_cast<float>(nuttallValue(i, l));
    sum += scratch_[i];
  }
  // Scaled to sum to N, not L, so that the division by N leaves a tone's level independent of the
  // padding.
  const double scale = n / sum;
  for (int i = 0; i < l; ++i) {
    const double w = scratch_[i] * scale;
    window_[i] = {w, w};
  }
}

void RealTimeFFT::ComputeFFT(Ipp64fc* in, Ipp64fc* out) {
  if (fftSize == 1) {
    return;
  }
  const int l = windowLength;
  if (conjugate) {
    ippsConj_64fc(in, in, l);
  }
  ippsMul_64fc(in, window_.get(), work_.get(), l);
  // The transform runs in place, so without this the tail would still hold the previous call's
  // spectrum.
  ippsZero_64fc(work_.get() + l, fftSize - l);
  spec_->Forward(work_.get(), work_.get());
  CopyNegativeFirst(work_.get(), out, fftSize);
  if (conjugate) {
    ippsConj_64fc(in, in, l);
  }
}

}  // namespace kq
