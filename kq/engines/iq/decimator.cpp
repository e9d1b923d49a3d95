#include "kq/engines/iq/decimator.h"

#include <cmath>
#include <vector>

#include "kq/engines/shared/ipps_fft_record.h"
#include "platform/ipp/ipp_fft.h"
#include "platform/ipp/ipp_signal.h"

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
      first_(kFirstStageTaps),
      x_(kBlockSamples),
      y_(kBlockSamples) {
  if (d_ <= kSingleStageMaxExponent) {
    DesignLowpass(first_, cutoff_);
    return;
  }
  DesignLowpass(first_, kFirstStageWideCutoff);
  second_ = std::make_unique<IppsFIR_64fc>(kSecondStageTaps);
  DesignLowpass(*second_, cutoff_ * kFirstStageFactor);
  second_->Init();
}

void Decimator::ApplyCorrections(const double* correctionDb) {
  const IppsFFT_64fc fft(kCorrectionOrder, IPP_FFT_DIV_FWD_BY_N);
  Ipp64fc* taps = first_.Taps();
  fft.Forward(taps, taps);
  for (int k = 0; k < kCorrectionBins; ++k) {
    const double gain = std::pow(10.0, (correctionDb[k] + kCorrectionOffsetDb) * 0.05);
    taps[k] = {taps[k].re * gain, taps[k].im * gain};
  }
  fft.Inverse(taps, taps);
  first_.Init();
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
