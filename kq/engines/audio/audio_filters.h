#pragma once

// The audio engine's filters, each owning its IPP state: a complex FIR (the
// IF filter), a real FIR (the audio low-pass) and a real first-order IIR
// (the audio high-pass). Each is designed and planned when built (never per
// block) and carries its history from block to block. Filtering allocates
// nothing; one thread at a time.

#include "kq/engines/shared/aligned_array.h"
#include "platform_on_dsp/ipp/ipp_fir.h"
#include "platform_on_dsp/ipp/ipp_iir.h"

namespace kq {

// Blackman-windowed, normalised low-pass of `taps` taps and cut-off `rFreq`
// (cycles per sample) on complex samples (real taps).
class ComplexLowpass {
 public:
  ComplexLowpass(double rFreq, int taps);
  ~ComplexLowpass();
  ComplexLowpass(const ComplexLowpass&) = delete;
  ComplexLowpass& operator=(const ComplexLowpass&) = delete;
  void Filter_I(Ipp32fc* samples, int n) const;

 private:
  IppsFIRState_32fc* state_ = nullptr;
};

// The same design on real samples.
class RealLowpass {
 public:
  RealLowpass(double rFreq, int taps);
  ~RealLowpass();
  RealLowpass(const RealLowpass&) = delete;
  RealLowpass& operator=(const RealLowpass&) = delete;
  void Filter_I(Ipp32f* samples, int n) const;

 private:
  IppsFIRState_32f* state_ = nullptr;
};

// A first-order Chebyshev type I high-pass (0.2 dB ripple) at `rFreq`.
class FirstOrderHighpass {
 public:
  explicit FirstOrderHighpass(double rFreq);
  void Filter_I(Ipp32f* samples, int n) const;

 private:
  AlignedArray<Ipp8u> stateBuffer_;
  IppsIIRState_32f* state_ = nullptr;  // inside stateBuffer_
};

}  // namespace kq
