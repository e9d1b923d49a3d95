#include "wz/engines/realtime/realtime_real_spectrum.h"

#include <bit>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "wz/engines/sweep/fft_window.h"

namespace wz {

RealTimeRealSpectrum::RealTimeRealSpectrum(int zeroFill, const RealTimeGeometry& geometry, int points)
    : n_(geometry.fftSize), startBin_(geometry.startBin), points_(points) {
  if (n_ < 2 || !std::has_single_bit(static_cast<unsigned>(n_))) throw std::bad_alloc();
  window_.resize(n_);
  windowed_.resize(n_);
  spectrum_.resize(n_ / 2 + 1);
  if (window_.capacity == 0 || windowed_.capacity == 0 || spectrum_.capacity == 0) throw std::bad_alloc();
  fft_ = std::make_unique<DSP::FFT_32f>(std::bit_width(static_cast<unsigned>(n_)) - 1, DSP::FFTScaleNone);
  GenRTFFTWindow(window_.mem, n_, zeroFill);
  const float perPoint = 1.0f / static_cast<float>(n_);
  for (int i = 0; i < n_; ++i) window_.mem[i] *= perPoint;
}

void RealTimeRealSpectrum::Compute(const float* samples, float* power) {
  DSP::Mul_32f(samples, window_.mem, windowed_.mem, n_);
  fft_->FwdFFT(windowed_.mem, spectrum_.mem);
  // Packed entry 0 carries the half-rate bin as its imaginary part: both
  // real bins go to their own places, as in the unpacked half spectrum.
  spectrum_.mem[n_ / 2] = {spectrum_.mem[0].im, 0.0f};
  spectrum_.mem[0].im = 0.0f;
  DSP::PowerSpectrum_32fc(spectrum_.mem + startBin_, power, points_);
}

}  // namespace wz
