// The two correction filters of the I/Q modulator: a 16-tap low-pass
// prototype whose spectrum is shaped, bin by bin, by the measured flatness
// and I/Q imbalance at the bin's frequency, once for the I branch and once,
// with the opposite imbalance, for the Q branch.

#include <cmath>

#include "dsp/convert.h"
#include "dsp/variants/qra/designers.h"
#include "qra/core/calibration/calibration.h"

namespace qra {

namespace {

constexpr int kTaps = 16;
constexpr int kCentreBin = kTaps / 2;  // zero frequency after the shift
constexpr float kPrototypeCutoff = 0.47f;

Cplx64f Times(Cplx64f a, double re, double im) { return {a.re * re - a.im * im, a.re * im + a.im * re}; }

}  // namespace

void Calibration::GetImageRejectFilters(Cplx32f* tapsA, Cplx32f* tapsB, double outputRate, double& ampAvg,
                                        double& phaseAvg) {
  Cplx64f a[kTaps];
  Cplx64f b[kTaps];
  DSP::GetLowpassFIRTaps_64fc(a, kTaps, kPrototypeCutoff, DSP::WinHamming, true);
  fft16_.FwdFFT(a, a);
  DSP::FFTShift(a, a, kTaps);  // bin i: (i − 8) / 16 of the output rate
  std::copy(a, a + kTaps, b);

  double flat[kTaps], amp[kTaps], phase[kTaps];
  for (int i = 0; i < kTaps; ++i) {
    const double offset = -0.5 * outputRate + 0.0625 * outputRate * i;
    flat[i] = GetAmplFlatness(offset);
    amp[i] = GetImbalanceAmp(offset);
    phase[i] = GetImbalancePhase(offset);
  }
  // The single-point correction uses the middle half of the band.
  double ampSum = 0.0, phaseSum = 0.0;
  for (int i = kTaps / 4; i < 3 * kTaps / 4; ++i) {
    ampSum += amp[i];
    phaseSum += phase[i];
  }
  ampAvg = ampSum * 0.125;
  phaseAvg = phaseSum * 0.125;

  const double atCarrier = flat[kCentreBin];
  for (int i = 0; i < kTaps; ++i) {
    const double gain = flat[i] / atCarrier;  // unit response at the carrier
    const double root = std::sqrt(amp[i]);
    const double c = std::cos(phase[i] / 2);
    const double s = std::sin(phase[i] / 2);
    a[i] = Times({a[i].re * gain / root, a[i].im * gain / root}, c, s);
    b[i] = Times({b[i].re * gain * root, b[i].im * gain * root}, c, -s);
  }
  DSP::IFFTShift(a, a, kTaps);
  DSP::IFFTShift(b, b, kTaps);
  fft16_.InvFFT(a, a);
  fft16_.InvFFT(b, b);
  DSP::Convert_64f32f(reinterpret_cast<const double*>(a), reinterpret_cast<float*>(tapsA), 2 * kTaps);
  DSP::Convert_64f32f(reinterpret_cast<const double*>(b), reinterpret_cast<float*>(tapsB), 2 * kTaps);
}

}  // namespace qra
