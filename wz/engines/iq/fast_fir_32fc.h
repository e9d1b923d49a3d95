#pragma once

// FastFIR_32fc: a complex decimating low-pass of 1025 taps, run as
// overlap-save FFT convolution with 50 % overlap. Each 2048-point transform
// takes 1024 new samples; the product with the filter's spectrum is folded
// onto 2048 / D bins, which is the decimation by D done in the frequency
// domain, and a transform of the reduced size brings the 1024 / D outputs
// back. The history of the last 1024 inputs carries from call to call, so
// consecutive calls filter one continuous stream.
//
// Scaling: the filter spectrum is divided by 2048 and neither per-block
// transform is, so the in-band gain is the taps' (normalised to 1).
// Delay: 512 input samples (the taps' centre).
//
// The constructor designs, plans and allocates; Filter allocates nothing.
// One thread at a time.

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace wz {

class FastFIR_32fc {
 public:
  static constexpr int kTaps = 1025;
  static constexpr int kDelay = kTaps / 2;  // input samples

  // decimation a power of two from 1 to 1024; cutoff the full pass width in
  // cycles per input sample (below 1); samplesPerCall a multiple of 1024,
  // at least 1024.
  FastFIR_32fc(int decimation, double cutoff, int samplesPerCall);
  FastFIR_32fc(const FastFIR_32fc&) = delete;
  FastFIR_32fc& operator=(const FastFIR_32fc&) = delete;

  // Consumes samplesPerCall inputs, writes samplesPerCall / decimation outputs.
  void Filter(const Cplx32f* in, Cplx32f* out);

 private:
  static constexpr int kLength = 2048;  // transform points
  static constexpr int kStep = 1024;    // new inputs a transform

  void FilterWindow(Cplx32f* window, Cplx32f* out);

  int samplesPerCall_;
  int blocksPerCall_;
  int decimation_;
  DSP::Vector<Cplx32f> spectrum_;  // filter response over 2048
  DSP::Vector<Cplx32f> history_;   // last 1024 inputs, then the call's first 1024
  DSP::FFT_32fc forward_;
  DSP::FFT_32fc inverse_;  // of the decimated length, undivided as the filter's gain needs
  DSP::Vector<Cplx32f> work_;
};

}  // namespace wz
