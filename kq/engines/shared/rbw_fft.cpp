#include "kq/engines/shared/rbw_fft.h"

#include <bit>
#include <cmath>

#include "kq/engines/shared/negative_frequencies_first.h"
#include "kq/engines/shared/bin_levels.h"
#include "kq/engines/shared/window_shapes.h"
#include "platform_on_dsp/ipp/ipp.h"

namespace kq {
namespace {

constexpr double kHighestRbw = 210e3;

// The spectrum's vector calls in double precision (bin_levels.h).
struct RbwFftSpectrumCalls {
  static void Magnitude(const Ipp64fc* src, double* dst, int n) { ippsMagnitude_64fc(src, dst, n); }
  static void PowerSpectr(const Ipp64fc* src, double* dst, int n) { ippsPowerSpectr_64fc(src, dst, n); }
  static void LnInPlace(double* values, int n) { ippsLn_64f_I(values, n); }
  static void MulCInPlace(double c, double* values, int n) { ippsMulC_64f_I(c, values, n); }
};
constexpr int kConfinedGaussian = 2;

// The smallest power of two at least n (1 for n of 1 or less), and the index
// of the highest set bit.
int RoundUpPowerTwo(int n) {
  return n <= 1 ? 1 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}
int HighestBit(unsigned n) { return static_cast<int>(std::bit_width(n)) - 1; }

// How long each shape's window is for an RBW: the confined Gaussian spans
// 2.65 / RBW seconds (its transform twice that, rounded up to a power of
// two); the FIR window's transform covers 3.2 / RBW seconds, rounded up.
constexpr double kGaussianRbwSpan = 2.65;
constexpr double kFirRbwSpan = 3.2;
int GaussianWindowLength(double rbw, double sampleRate) {
  return static_cast<int>(sampleRate * kGaussianRbwSpan / rbw);
}
int FirOrder(double rbw, double sampleRate) {
  return static_cast<int>(std::ceil(std::log(sampleRate / (rbw / kFirRbwSpan)) / std::log(2.0)));
}

}  // namespace

int FFT::LengthFor(double rbw, int rbwShape, double sampleRate) {
  if (rbw > kHighestRbw) return 1;
  if (rbwShape == kConfinedGaussian) return 2 * RoundUpPowerTwo(GaussianWindowLength(rbw, sampleRate));
  return 1 << FirOrder(rbw, sampleRate);
}

double FFT::NarrowestRbw(int rbwShape, double sampleRate, int longest) {
  // The inverse of LengthFor, then raised past the rounding of its
  // logarithm or division, should that land one power of two above.
  const double span = rbwShape == kConfinedGaussian ? 2 * kGaussianRbwSpan : kFirRbwSpan;
  double rbw = sampleRate * span / longest;
  while (LengthFor(rbw, rbwShape, sampleRate) > longest) rbw = std::nextafter(rbw, kHighestRbw);
  return rbw;
}

FFT::FFT(double rbw, int rbwShape, double sampleRate, int outputUnits, bool conjugateInput,
         bool limit256)
    : units(outputUnits), conjugate(conjugateInput) {
  if (rbw > kHighestRbw) {
    return;
  }
  fftSize = LengthFor(rbw, rbwShape, sampleRate);
  order = HighestBit(static_cast<unsigned>(fftSize));
  if (rbwShape == kConfinedGaussian) {
    zeroPad = fftSize - GaussianWindowLength(rbw, sampleRate);
  } else {
    cutoff = rbw * 0.625 * fftSize / sampleRate;
  }
  if (limit256 && fftSize > 256) {
    fftSize = 256;
    zeroPad = 0;
    order = 8;
  }
  const int n = fftSize;
  window_ = AlignedArray<Ipp64fc>(n);
  work_ = AlignedArray<Ipp64fc>(n);
  scratch_ = AlignedArray<double>(n);
  spec_ = std::make_unique<IppsFFT_64fc>(order, IPP_FFT_DIV_FWD_BY_N);

  double* w = scratch_.get();
  ippsZero_64f(w, n);
  if (rbwShape == kConfinedGaussian) {
    genConfinedGaussian(w, 0.1, n - zeroPad);
  } else {
    ippsFIRGenLowpass_64f(cutoff / n, w, n, ippWinBlackman, ippFalse);
  }
  normalizeWindow(w, n);
  for (int i = 0; i < n; ++i) {
    window_[i] = {w[i], w[i]};
  }
}

void FFT::WindowAndTransform(Ipp64fc* in) {
  if (conjugate) {
    ippsConj_64fc(in, in, fftSize);
  }
  ippsMul_64fc(in, window_.get(), work_.get(), fftSize);
  spec_->Forward(work_.get(), work_.get());
}

void FFT::ComputeFFT(Ipp64fc* in, double* out) {
  if (fftSize == 1) {
    return;
  }
  const int n = fftSize;
  WindowAndTransform(in);
  double* staged = scratch_.get();
  BinLevelsNegativeFirst<RbwFftSpectrumCalls>(work_.get(), staged, n, units == kMagnitude, units == kDb);
  ippsCopy_64f(staged, out, n);
  if (conjugate) {
    ippsConj_64fc(in, in, n);
  }
}

void FFT::MinimumFFT(Ipp64fc* in, Ipp64fc* out) {
  if (fftSize == 1) {
    return;
  }
  WindowAndTransform(in);
  CopyNegativeFirst(work_.get(), out, fftSize);
  if (conjugate) {
    ippsConj_64fc(in, in, fftSize);
  }
}

}  // namespace kq
