#pragma once

// FFT (overlap-save) form of a complex FIR filter, internal to the library.
// Each transform of N = 4 x (taps rounded up to a power of two) points takes
// the last taps - 1 inputs and N - taps + 1 new ones; the products with the
// taps' spectrum, transformed back, are the outputs for the new samples. Same
// output as the direct form up to rounding, at a cost per sample that grows
// with log N instead of with the tap count.

#include "dsp/fft_internal.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace DSP::detail {

class OverlapSaveFir_32fc {
 public:
  // Plans the transform and computes the taps' spectrum; clears the history.
  void Reset(const Cplx32f* taps, int count);
  void Flush();

  Cplx32f* History() { return work_.mem; }

  // As FirDelayLine::Run: n inputs in, the outputs at block positions first,
  // first + step, ... out; returns their number. out may equal in.
  int Run(const Cplx32f* in, int n, Cplx32f* out, int64_t first, int step);

 private:
  int length_ = 0;   // N
  int history_ = 0;  // taps - 1
  WorkPlan forward_;          // work to spectrum
  WorkPlan inverse_;          // spectrum in place
  Vector<Cplx32f> response_;  // forward transform of the zero-padded taps, over N
  Vector<Cplx32f> work_;      // history, then the new samples, then zeros
  Vector<Cplx32f> spectrum_;
};

}  // namespace DSP::detail
