#pragma once

// The spectrum of one block of complex samples, sized from the resolution
// bandwidth (RBW) and its window shape: the block is windowed, transformed
// (divided by N) and returned with negative frequencies first, as dB,
// magnitude or power. The device builds one per measurement configuration;
// VideoProc and the engines call it.
//
// The window sits in both the real and the imaginary part of each complex
// window value, and the block is multiplied by it as a complex product: every
// spectrum carries the constant factor 1 + j (+3.01 dB in power), which the
// levels of every engine and calibration table include.
//
// Built once (allocates and may plan the transform), then used by one thread
// at a time: ComputeFFT overwrites the object's buffers and allocates nothing.

#include <memory>

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/ipps_fft_record.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class FFT {
 public:
  // Output forms (units).
  enum Units { kDb = 0, kMagnitude = 1, kPower = 2, kPowerSingleFrame = 3 };

  // rbw and sampleRate in Hz; rbwShape 2 is the confined Gaussian window,
  // any other value the FIR (Blackman low-pass) window; limit256 caps N at
  // 256 (the fast engine's frames). Above 210 kHz RBW no transform is made
  // (N = 1). Throws when memory or the plan cannot be had.
  FFT(double rbw, int rbwShape, double sampleRate, int units, bool conjugate, bool limit256);
  // The length N the constructor gives an RBW and shape (before limit256).
  static int LengthFor(double rbw, int rbwShape, double sampleRate);
  // The narrowest RBW of the shape whose N is at most `longest`, a power of
  // two (to within the rounding of LengthFor's arithmetic).
  static double NarrowestRbw(int rbwShape, double sampleRate, int longest);

  FFT(const FFT&) = delete;
  FFT& operator=(const FFT&) = delete;

  // out receives N values from N samples of in (of which the first N -
  // zeroPad are windowed). With N = 1, out is untouched. With `conjugate`
  // set, in is conjugated during the call and restored before it returns.
  void ComputeFFT(Ipp64fc* in, double* out);
  // The complex spectrum, negative frequencies first.
  void MinimumFFT(Ipp64fc* in, Ipp64fc* out);

  int order = 0;
  int fftSize = 1;      // N; 1 means no transform
  int zeroPad = 0;      // N minus the window length
  double cutoff = 0.0;  // FIR-window cut-off in units of 1/N
  int units = 0;
  bool conjugate = false;

 private:
  // Steps shared by both transforms: conjugate, window, transform into work_.
  void WindowAndTransform(Ipp64fc* in);

  AlignedArray<Ipp64fc> window_;
  AlignedArray<Ipp64fc> work_;
  AlignedArray<double> scratch_;
  std::unique_ptr<IppsFFT_64fc> spec_;
};

}  // namespace kq
