#include "kq/engines/iq/decimator.h"

#include <cmath>
#include <new>
#include <vector>

#include "platform_on_dsp/ipp/ipp_fft.h"
#include "platform_on_dsp/ipp/ipp_signal.h"

namespace kq {
namespace {

// The first stage's fixed band once a second stage follows: 25 kHz at the
// stream rate.
constexpr double kFirstStageWideCutoff = 0.05142857142857143;
// Beyond this exponent the first stage thins by 8 and a second stage follows.
constexpr int kSingleStageMaxExponent = 3;
constexpr int kFirstStageFactor = 8;
constexpr int kCorrectionOrder = 11;  // 2^11 = kCorrectionBins
// The correction puts a full-scale tone at the level the calibration names,
// 3 dB up for the complex stream's two halves.
constexpr double kCorrectionOffsetDb = 3.0;

// Blackman-windowed, normalised low-pass taps as complex taps with zero
// imaginary parts. Built with the filter, never per block.
void DesignLowpass(IppsFIR_64fc& stage, double cutoff) {
  std::vector<Ipp64f> real(static_cast<size_t>(stage.TapCount()));
  ippsFIRGenLowpass_64f(cutoff, real.data(), stage.TapCount(), ippWinBlackman, ippTrue);
  for (int i = 0; i < stage.TapCount(); ++i) stage.Taps()[i] = {real[static_cast<size_t>(i)], 0.0};
}

}  // namespace

Decimator::Decimator(int d, double relativeBandwidth)
    : d_(d),
      cutoff_(relativeBandwidth * 0.5),
      correctionFft_(kCorrectionOrder, IPP_FFT_DIV_FWD_BY_N),
      first_(kFirstStageTaps),
      x_(kBlockSamples),
      y_(kBlockSamples) {
  // Placing the first stage now makes its plan, so that placing it again on
  // the corrected taps later cannot fail for want of one.
  DesignLowpass(first_, d_ <= kSingleStageMaxExponent ? cutoff_ : kFirstStageWideCutoff);
  if (!first_.Init()) throw std::bad_alloc();
  if (d_ <= kSingleStageMaxExponent) return;
  second_ = std::make_unique<IppsFIR_64fc>(kSecondStageTaps);
  DesignLowpass(*second_, cutoff_ * kFirstStageFactor);
  if (!second_->Init()) throw std::bad_alloc();
}

void Decimator::ApplyCorrections(const double* correctionDb) {
  Ipp64fc* taps = first_.Taps();
  correctionFft_.Forward(taps, taps);
  for (int k = 0; k < kCorrectionBins; ++k) {
    const double gain = std::pow(10.0, (correctionDb[k] + kCorrectionOffsetDb) * 0.05);
    taps[k] = {taps[k].re * gain, taps[k].im * gain};
  }
  correctionFft_.Inverse(taps, taps);
  // The plan exists since construction; a refusal would keep the
  // uncorrected filter rather than none.
  static_cast<void>(first_.Init());
}

int Decimator::Process(Ipp64fc* block) {
  int count = 0;
  if (d_ <= kSingleStageMaxExponent) {
    first_.Filter(block, x_.get(), kBlockSamples);
    ippsSampleDown_64fc(x_.get(), kBlockSamples, block, &count, 1 << d_, &firstPhase_);
    return count;
  }
  int thinned = 0;
  first_.Filter(block, y_.get(), kBlockSamples);
  ippsSampleDown_64fc(y_.get(), kBlockSamples, x_.get(), &thinned, kFirstStageFactor, &firstPhase_);
  second_->Filter(x_.get(), y_.get(), thinned);
  ippsSampleDown_64fc(y_.get(), thinned, block, &count, 1 << (d_ - kSingleStageMaxExponent), &secondPhase_);
  return count;
}

}  // namespace kq
