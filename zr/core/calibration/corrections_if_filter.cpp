#include "zr/core/calibration/corrections_if_filter.h"

#include <algorithm>
#include <cmath>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"

namespace {

constexpr int kTaps = ZrCorrections::kIFTaps;
constexpr int kCentre = kTaps / 2;
constexpr int kFFTOrder = 6;
constexpr int kFFTSize = 1 << kFFTOrder;
constexpr int kBins = kFFTSize / 2;
// The hardware filter holds the outer taps in 16 bits against 18 for the
// three centre taps; keeping them under a quarter of the centre keeps them in
// range, the gain making up the difference.
constexpr float kOuterTapLimit = 0.25f;

Cplx64f Scale(Cplx64f v, double s) { return {v.re * s, v.im * s}; }

Cplx64f Rotate(Cplx64f v, float angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.re * c - v.im * s, v.re * s + v.im * c};
}

int ValidPoints(int step, bool shortTable) {
  if (step < 4) return 23;  // the low-frequency steps calibrate fewer points
  if (step == 4) return 9;
  return shortTable ? 15 : 25;
}

bool AllFinite(const Cplx32f* taps, double gainDb) {
  return std::isfinite(gainDb) && std::all_of(taps, taps + kTaps, [](const Cplx32f& t) {
           return std::isfinite(t.re) && std::isfinite(t.im);
         });
}

}  // namespace

std::vector<Cplx32f> generateFirIFFT(const float* mag, const float* phase, const float* gainDb, int n) {
  n = std::clamp(n, 1, zrcal::kIFPoints);
  // The prototype is a unit impulse at the centre tap. Factory calibrations
  // were computed against exactly this prototype, so it must not become a
  // designed low-pass.
  double prototype[kFFTSize] = {};
  prototype[kCentre] = 1.0;

  DSP::FFT_64f fft(kFFTOrder);
  Cplx64f p[kBins];
  fft.FwdFFT(prototype, p);
  Cplx64f q[kBins];
  std::copy(p, p + kBins, q);

  // Bin 0 holds DC in its real part and Nyquist in its imaginary part; only DC
  // is corrected, from the slope of the first two points.
  const float m0 = std::sqrt(2.0f * mag[0] - mag[1]);
  const double g0 = std::sqrt(std::pow(10.0, gainDb[0] / 10.0));
  p[0].re = p[0].re / m0 * g0;
  q[0].re = q[0].re * m0 * g0;

  for (int k = 1; k < kBins; ++k) {
    const int i = std::min(k - 1, n - 1);
    const double g = std::sqrt(std::pow(10.0, gainDb[i] / 10.0));
    const float m = std::sqrt(mag[i]);
    p[k] = Rotate(Scale(p[k], g / m), -phase[i] / 2.0f);
    q[k] = Rotate(Scale(q[k], g * m), phase[i] / 2.0f);
  }

  double y[kFFTSize];
  double z[kFFTSize];
  fft.InvFFT(p, y);
  fft.InvFFT(q, z);

  double window[kTaps];
  DSP::GetHammingWindow(window, kTaps);
  std::vector<Cplx32f> taps(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    taps[i] = {static_cast<float>(y[i] * window[i]), static_cast<float>(z[i] * window[i])};
  }
  return taps;
}

void scaleFirFilterCoefficients(Cplx32f* taps) {
  const float c = std::max(taps[kCentre].re, taps[kCentre].im);
  for (int i = 0; i < kTaps; ++i) taps[i] = {taps[i].re / c, taps[i].im / c};
}

Cplx32f calculateFirFilterGain(const Cplx32f* taps) {
  Cplx32f sum{0.0f, 0.0f};
  for (int i = 0; i < kTaps; ++i) {
    sum.re += taps[i].re;
    sum.im += taps[i].im;
  }
  return sum;
}

void ZrCorrections::GetIFCorrections(int step, Cplx32f* taps, bool shortTable, double& gainDb) const {
  step = ClampStep(step);
  float mag[zrcal::kIFPoints];
  float phase[zrcal::kIFPoints];
  float gain[zrcal::kIFPoints];
  for (int k = 0; k < zrcal::kIFPoints; ++k) {
    if (isZR90_) {
      mag[k] = Interpolate([&](int t) { return zr90_->ifMagnitude[t][step][k]; });
      phase[k] = Interpolate([&](int t) { return zr90_->ifPhase[t][step][k]; });
      gain[k] = Interpolate([&](int t) { return zr90_->ifGain[t][step][k]; });
    } else {
      mag[k] = Interpolate([&](int t) { return zr80_->ifMagnitude[t][step][k]; });
      phase[k] = Interpolate([&](int t) { return zr80_->ifPhase[t][step][k]; });
      gain[k] = Interpolate([&](int t) { return zr80_->ifGain[t][step][k]; });
    }
  }

  std::vector<Cplx32f> designed = generateFirIFFT(mag, phase, gain, ValidPoints(step, shortTable));
  scaleFirFilterCoefficients(designed.data());
  const Cplx32f sum = calculateFirFilterGain(designed.data());
  gainDb = -20.0 * std::log10(std::sqrt(sum.re * sum.re + sum.im * sum.im));
  std::copy(designed.begin(), designed.end(), taps);

  float peak = 0.0f;
  for (int i = 0; i < kTaps; ++i) {
    if (i >= kCentre - 1 && i <= kCentre + 1) continue;
    peak = std::max({peak, std::fabs(taps[i].re), std::fabs(taps[i].im)});
  }
  if (peak > kOuterTapLimit) {
    const float scale = kOuterTapLimit / peak;
    gainDb += 20.0 * std::log10(1.0 / scale);
    for (int i = 0; i < kTaps; ++i) taps[i] = {taps[i].re * scale, taps[i].im * scale};
  }

  // A blank or damaged step (NaN points, a zero magnitude or centre tap) would
  // send NaN or infinite taps to the hardware; it gets the pass-through filter.
  if (!AllFinite(taps, gainDb)) {
    std::fill(taps, taps + kTaps, Cplx32f{0.0f, 0.0f});
    taps[kCentre] = {1.0f, 1.0f};
    gainDb = 0.0;
  }
}
