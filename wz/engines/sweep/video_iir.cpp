#include "wz/engines/sweep/video_iir.h"

#include <algorithm>
#include <bit>
#include <new>

#include "dsp/convert.h"
#include "dsp/reorder.h"
#include "wz/engines/sweep/fft_window.h"

namespace wz {
namespace {

// log2 n; n is a power of two.
int OrderOf(int n) {
  if (n <= 0 || !std::has_single_bit(static_cast<unsigned>(n))) throw std::bad_alloc();
  return std::bit_width(static_cast<unsigned>(n)) - 1;
}

int HopOf(const SweepInfo* info) { return static_cast<int>((info->fftSize - info->zeroFillCount) * 0.25); }

// The video filter's weight of a new frame.
double AlphaOf(const SweepProcessing& settings, int n) { return std::min(1.0, n / kVideoHopRate * settings.vbw); }

}  // namespace

VideoIIR::VideoIIR(const SweepProcessing& settings, const SweepInfo* info)
    : n_(info->fftSize),
      q_(info->fftSize / 4),
      w_(info->fftSize / 8),
      hop_(HopOf(info)),
      frames_(hop_ > 0 && info->samplesPerStep >= n_ ? (info->samplesPerStep - n_) / hop_ + 1 : 1),
      windowed_(std::clamp(n_ - info->zeroFillCount, 0, n_)),
      detector_(SplitsFrames(n_) ? q_ / 2 : q_, AlphaOf(settings, n_)),
      partnerDetector_(SplitsFrames(n_) ? q_ - q_ / 2 : 0, AlphaOf(settings, n_)) {

  const int order = OrderOf(n_);
  window_.resize(n_);
  spectrum_.resize(n_ / 2 + 1);
  if (window_.capacity == 0 || spectrum_.capacity == 0) throw std::bad_alloc();
  values_.resize(static_cast<size_t>(q_));

  std::vector<double> window(static_cast<size_t>(n_));
  GenFFTWindow(settings.rbwShape, window.data(), n_, info->zeroFillCount);
  const double scale = 1.0 / n_;
  for (int i = 0; i < n_; ++i) window_.mem[i] = static_cast<float>(window[static_cast<size_t>(i)] * scale);

  if (SplitsFrames(n_)) {
    split_ = std::make_unique<SplitRealTransform>(window_.mem, n_);
    partner_ = std::make_unique<PartnerThread>([this] { PartnerStep(); });
    return;
  }
  frame_.resize(n_);
  if (frame_.capacity == 0) throw std::bad_alloc();
  std::fill(frame_.mem + windowed_, frame_.mem + n_, 0.0f);
  // The library's real transform runs as a complex one of N/2 points: at the
  // sweeps' lengths twice as fast as FFTW's own real transform here.
  fft_ = std::make_unique<DSP::FFT_32f>(order, DSP::FFTScaleNone);
}

void VideoIIR::Transform(const int16_t* in, int first) {
  DSP::ConvertWindowed_16s32f(in, window_.mem, frame_.mem, windowed_);
  // Only the slice's entries are formed; entry 0's power is that of the DC
  // and Nyquist terms together.
  fft_->FwdSlice(frame_.mem, spectrum_.mem, first, q_);
}

void VideoIIR::PrefetchHop(const int16_t* samples) const {
  constexpr int kLine = 64 / sizeof(int16_t);
  for (int i = 0; i < hop_; i += kLine) __builtin_prefetch(samples + i);
}

void VideoIIR::Process(const int16_t* in, double* min, double* max, int binOffset, int units, int detector,
                       int scale, bool flip) {
  // A slice that would leave the half spectrum is a plan's mistake; keep it
  // inside so that no frame reads past the transform.
  const int first = std::clamp(w_ + (flip ? 1 - binOffset : binOffset), 0, n_ / 2 - q_);
  // Bypass takes one frame as power, through the averaging detector.
  const bool bypass = units == kUnitsBypass;
  const int frames = bypass ? 1 : frames_;
  const int frameUnits = bypass ? kUnitsPower : units;
  const int frameDetector = bypass ? 1 : detector;
  if (split_) {
    ProcessSplit(in, min, max, first, frames, frameUnits, frameDetector, units, scale, flip);
    return;
  }
  detector_.Begin(min, max, frameDetector);
  for (int f = 0; f < frames; ++f) {
    if (f + 1 < frames) PrefetchHop(in + static_cast<ptrdiff_t>(f) * hop_ + windowed_);
    Transform(in + static_cast<ptrdiff_t>(f) * hop_, first);
    detector_.AddBins(spectrum_.mem + first, values_.data(), frameUnits);
  }
  detector_.Finish(units, scale, flip);
}

void VideoIIR::WithPartner(PartnerWork::Task task) {
  partnerWork_.task = task;
  partner_->Begin();
}

void VideoIIR::ProcessSplit(const int16_t* in, double* min, double* max, int first, int frames, int frameUnits,
                            int detector, int units, int scale, bool flip) {
  const int half = q_ / 2;  // Q is even: N is a power of two
  detector_.Begin(min, max, detector);
  partnerDetector_.Begin(min + half, max + half, detector);
  partnerWork_.first = first;
  partnerWork_.frameUnits = frameUnits;
  partnerWork_.units = units;
  partnerWork_.scale = scale;
  for (int f = 0; f < frames; ++f) {
    partnerWork_.frame = in + static_cast<ptrdiff_t>(f) * hop_;
    WithPartner(PartnerWork::Task::kTransformHalf);
    split_->TransformHalf(0, partnerWork_.frame);
    partner_->Finish();
    // Both halves are in: each thread joins and detects its bins (after the
    // last frame, also the detector's result and the scale), and the next
    // frame's halves wait until the partner has read this one's.
    partnerWork_.last = f + 1 == frames;
    WithPartner(PartnerWork::Task::kBins);
    SplitBins(0);
    partner_->Finish();
  }
  // Mirrored once both halves are in, as a whole: neither half in itself.
  if (flip) {
    DSP::Flip_64f_I(min, q_);
    DSP::Flip_64f_I(max, q_);
  }
}

void VideoIIR::SplitBins(int part) {
  const int half = q_ / 2;
  const int lo = part * half;
  const int count = part == 0 ? half : q_ - half;
  const int first = partnerWork_.first;
  Cplx32f* s = spectrum_.mem;
  double* values = values_.data() + lo;
  split_->Join(s, first + lo, count);
  VideoDetector::PowersToUnits(s + first + lo, values, count, partnerWork_.frameUnits);
  if (part == 0 && first == 0) {
    // As in Transform: the packed bin 0 carries the DC and Nyquist terms.
    const double dc = s[0].re;
    const double nyquist = split_->Nyquist();
    values[0] = dc * dc + nyquist * nyquist;
    VideoDetector::ToUnits(values, 1, partnerWork_.frameUnits);
  }
  VideoDetector& detector = part == 0 ? detector_ : partnerDetector_;
  detector.Add(values);
  if (partnerWork_.last) detector.Finish(partnerWork_.units, partnerWork_.scale, false);
}

void VideoIIR::PartnerStep() {
  if (partnerWork_.task == PartnerWork::Task::kTransformHalf) {
    split_->TransformHalf(1, partnerWork_.frame);
  } else {
    SplitBins(1);
  }
}

}  // namespace wz
