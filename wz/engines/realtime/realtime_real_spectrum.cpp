#include "wz/engines/realtime/realtime_real_spectrum.h"

#include <new>
#include <vector>

#include "dsp/arithmetic.h"
#include "wz/engines/sweep/fft_window.h"

namespace wz {

RealTimeRealSpectrum::RealTimeRealSpectrum(int rbwShape, int zeroFill, const RealTimeGeometry& geometry, int points)
    : n_(geometry.fftSize), startBin_(geometry.startBin), points_(points) {
  std::vector<double> window(static_cast<size_t>(n_));
  WZ::GenFFTWindow(rbwShape, window.data(), n_, zeroFill);
  window_.resize(n_);
  windowed_.resize(n_);
  spectrum_.resize(n_ / 2 + 1);
  if (window_.capacity == 0 || windowed_.capacity == 0 || spectrum_.capacity == 0 || !fft_.Plan(n_)) {
    throw std::bad_alloc();
  }
  for (int i = 0; i < n_; ++i) window_.mem[i] = static_cast<float>(window[static_cast<size_t>(i)] / n_);
}

void RealTimeRealSpectrum::Compute(const float* samples, float* power) {
  DSP::Mul_32f(samples, window_.mem, windowed_.mem, n_);
  fft_.Execute(windowed_.mem, reinterpret_cast<fftwf_complex*>(spectrum_.mem));
  const Cplx32f* bins = spectrum_.mem + startBin_;
  for (int i = 0; i < points_; ++i) power[i] = bins[i].re * bins[i].re + bins[i].im * bins[i].im;
}

}  // namespace wz
