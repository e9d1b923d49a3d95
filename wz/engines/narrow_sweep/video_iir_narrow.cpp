/*
 * Turns one step's decimated complex stream into minimum and maximum traces. Process walks the
 * frames, Transform leaves each one's spectrum in values_, and the detector folds it in between
 * Begin and Finish. The buffers and the detector are reused, so calls on one object must not
 * overlap.
 */
#include "wz/engines/narrow_sweep/video_iir_narrow.h"

#include <algorithm>

#include "dsp/complex.h"
#include "wz/engines/sweep/fft_window.h"

namespace wz {
namespace {

// Rounds up, so the transform fits the Nd-point buffers only when Nd is a power of two.
int Order(int n) {
  int order = 0;
  while ((1 << order) < n) ++order;
  return order;
}

}  // namespace

// With Nd = 1024, no zero fill and 4096 samples, the hop is 256 and (4096 - 1024) / 256 + 1 = 13
// frames fit, the last ending on sample 4095.
VideoIIRNarrow::VideoIIRNarrow(const SweepProcessing& settings, const SweepInfo* info, int samples)
    : nd_(info->fftSize / info->narrowFactor),
      qd_(nd_ / 4),
      wd_(nd_ / 8),
      samples_(std::max(samples, 0)),
      hop_(std::max(static_cast<int>((nd_ - info->zeroFillCount / info->narrowFactor) * 0.25), 1)),
      frames_(samples_ >= nd_ ? (samples_ - nd_) / hop_ + 1 : 1),
      window_(static_cast<size_t>(nd_)),
      frame_(static_cast<size_t>(nd_)),
      values_(static_cast<size_t>(qd_)),
      detector_(qd_, std::min(1.0, nd_ / kVideoHopRate * settings.vbw * info->narrowFactor)),
      fft_(Order(nd_)) {
  GenFFTWindow(settings.rbwShape, window_.data(), nd_, info->zeroFillCount / info->narrowFactor);
  for (double& w : window_) w /= nd_;
}

void VideoIIRNarrow::Transform(const Cplx64f* in, int available, int units) {
  const int n = std::clamp(available, 0, nd_);
  for (int i = 0; i < n; ++i) {
    const double w = window_[static_cast<size_t>(i)];
    frame_[static_cast<size_t>(i)] = {in[i].re * w, in[i].im * w};
  }
  // The transform runs in place, so the tail would otherwise still hold the previous spectrum.
  std::fill(frame_.begin() + n, frame_.end(), Cplx64f{0.0, 0.0});
  fft_.FwdFFT(frame_.data(), frame_.data());
  // Negative frequencies first: bins Nd - Wd .. Nd - 1, then 0 .. Qd - Wd - 1.
  DSP::PowerSpectrum_64fc(frame_.data() + (nd_ - wd_), values_.data(), wd_);
  // For Nd = 1024, outputs 0..127 come from bins 896..1023 and outputs 128..255 from bins 0..127:
  // 0 Hz lands at index Wd.
  DSP::PowerSpectrum_64fc(frame_.data(), values_.data() + wd_, qd_ - wd_);
  VideoDetector::ToUnits(values_.data(), qd_, units);
}

void VideoIIRNarrow::Process(const Cplx64f* in, double* min, double* max, int units, int detector, int scale,
                             bool flip) {
  // Bypass takes a single power spectrum from the head of the stream, whatever detector was asked
  // for.
  if (units == kUnitsBypass) {
    detector_.Begin(min, max, 1);
    Transform(in, samples_, kUnitsPower);
    detector_.Add(values_.data());
  } else {
    detector_.Begin(min, max, detector);
    for (int f = 0; f < frames_; ++f) {
      Transform(in + static_cast<ptrdiff_t>(f) * hop_, samples_ - f * hop_, units);
      detector_.Add(values_.data());
    }
  }
  detector_.Finish(units, scale, flip);
}

}  // namespace wz
