#include "wz/engines/sweep/video_iir.h"

#include <algorithm>
#include <new>

#include "dsp/complex.h"
#include "dsp/convert.h"
#include "wz/engines/sweep/fft_window.h"

namespace wz {
namespace {

// Four times the 80 MS/s sample rate: VBW times the length of one hop of N/4
// samples is N / (4 x 80e6) x VBW.
constexpr double kHopRate = 320e6;

int HopOf(const SweepInfo* info) { return static_cast<int>((info->fftSize - info->zeroFillCount) * 0.25); }

}  // namespace

VideoIIR::VideoIIR(const SweepProcessing& settings, const SweepInfo* info)
    : n_(info->fftSize),
      q_(info->fftSize / 4),
      w_(info->fftSize / 8),
      hop_(HopOf(info)),
      frames_(hop_ > 0 && info->samplesPerStep >= n_ ? (info->samplesPerStep - n_) / hop_ + 1 : 1),
      detector_(q_, std::min(1.0, n_ / kHopRate * settings.vbw)) {

  window_.resize(n_);
  spectrum_.resize(n_ / 2 + 1);
  if (window_.capacity == 0 || spectrum_.capacity == 0) throw std::bad_alloc();
  values_.resize(static_cast<size_t>(q_));

  std::vector<double> window(static_cast<size_t>(n_));
  WZ::GenFFTWindow(settings.rbwShape, window.data(), n_, info->zeroFillCount);
  const double scale = 1.0 / n_;
  for (int i = 0; i < n_; ++i) window_.mem[i] = static_cast<float>(window[static_cast<size_t>(i)] * scale);

  if (SplitsFrames(n_)) {
    split_ = std::make_unique<SplitRealTransform>(window_.mem, n_);
    partner_ = std::make_unique<PartnerThread>([this] { split_->TransformHalf(1, partnerFrame_); });
    return;
  }
  frame_.resize(n_);
  if (frame_.capacity == 0 || !fft_.Plan(n_)) throw std::bad_alloc();
}

void VideoIIR::Spectrum(const int16_t* in, int first) {
  if (split_) {
    partnerFrame_ = in;
    partner_->Begin();
    split_->TransformHalf(0, in);
    partner_->Finish();
    split_->Join(spectrum_.mem, first, q_);
    return;
  }
  DSP::ConvertWindowed_16s32f(in, window_.mem, frame_.mem, n_);
  fft_.Execute(frame_.mem, reinterpret_cast<fftwf_complex*>(spectrum_.mem));
}

void VideoIIR::Transform(const int16_t* in, int first, int units) {
  Spectrum(in, first);
  const Cplx32f* s = spectrum_.mem;
  double* values = values_.data();
  DSP::PowerSpectrum_32fc64f(s + first, values, q_);
  if (first == 0) {
    // Bin 0 of the packed half spectrum carries the DC and Nyquist terms.
    const double dc = s[0].re;
    const double nyquist = s[n_ / 2].re;
    values[0] = dc * dc + nyquist * nyquist;
  }
  VideoDetector::ToUnits(values, q_, units);
}

void VideoIIR::Process(const int16_t* in, double* min, double* max, int binOffset, int units, int detector,
                       int scale, bool flip) {
  // A slice that would leave the half spectrum is a plan's mistake; keep it
  // inside so that no frame reads past the transform.
  const int first = std::clamp(w_ + (flip ? 1 - binOffset : binOffset), 0, n_ / 2 - q_);
  if (units == kUnitsBypass) {
    detector_.Begin(min, max, 1);
    Transform(in, first, kUnitsPower);
    detector_.Add(values_.data());
  } else {
    detector_.Begin(min, max, detector);
    for (int f = 0; f < frames_; ++f) {
      Transform(in + static_cast<ptrdiff_t>(f) * hop_, first, units);
      detector_.Add(values_.data());
    }
  }
  detector_.Finish(units, scale, flip);
}

}  // namespace wz
