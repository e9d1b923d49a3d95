#pragma once

// The ARM build's spectrum of one block of complex samples, in single
// precision: sized from the RBW, windowed by a Blackman low-pass whose taps
// sit in both the real and the imaginary part of each window value (every
// power spectrum carries the factor 2, +3.01 dB, that the calibration tables
// include), transformed without scaling and returned with the negative
// frequencies first, as dB, magnitude or power.
//
// Built once per sweep configuration (allocates, and looks up or makes the
// process's shared transform plans, which may take a while for long
// transforms); one thread at a time calls it, and ComputeFFT allocates
// nothing.

#include <memory>

#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {

class FFT {
 public:
  // Output forms (units): any value but dB and magnitude gives power. The
  // video processor takes kPowerSingleFrame as one frame per block.
  enum Units { kDb = 0, kMagnitude = 1, kPower = 2, kPowerSingleFrame = 3 };

  // rbw and sampleRate in Hz. From 210 kHz RBW on no transform is made
  // (fftSize 1): ComputeFFT and MinimumFFT then leave their outputs alone.
  // Throws vt_exception when the length would fall outside 2 .. 2^30 or the
  // buffers or the transform plan cannot be had.
  FFT(float rbw, float sampleRate, int units, bool conjugate);
  ~FFT();
  FFT(const FFT&) = delete;
  FFT& operator=(const FFT&) = delete;

  // out receives fftSize values from fftSize samples of in; with
  // `conjugate`, in is conjugated during the call and restored.
  void ComputeFFT(Complex32* in, float* out);
  // The complex spectrum, negative frequencies first, without conversion.
  void MinimumFFT(Complex32* in, Complex32* out);
  // The unscaled forward transform (e^(-j) kernel) of fftSize samples, in
  // place; data need not be aligned.
  void PainfullySlowFFT(Complex32* data);

  int order = 0;
  int fftSize = 1;     // N; 1 means no transform
  float cutoff = 0.f;  // window cut-off in units of 1/N
  int units = 0;
  bool conjugate = false;

 private:
  // Steps both transforms share: conjugate, window, transform into work.
  void WindowAndTransform(Complex32* in);

  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace kqarm
