#pragma once

// FFT (overlap-save) form of a complex FIR filter, internal to the library.
// Each transform of N = 4 x (taps rounded up to a power of two) points takes
// the last taps - 1 inputs and N - taps + 1 new ones; the products with the
// taps' spectrum, transformed back, are the outputs for the new samples. Same
// output as the direct form up to rounding, at a cost per sample that grows
// with log N instead of with the tap count.
//
// A call's last inputs rarely fill a whole transform: they take the smallest
// of the sizes N, N / 2 and N / 4 that holds them with the history, so that
// calls shorter than the block cost about as much per sample as whole blocks.

#include "dsp/fft_internal.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace DSP::detail {

class OverlapSaveFir_32fc {
 public:
  // Plans the transforms and computes the taps' spectra; clears the history.
  void Reset(const Cplx32f* taps, int count);
  void Flush();

  Cplx32f* History() { return work_.mem; }

  // As FirDelayLine::Run: n inputs in, the outputs at block positions first,
  // first + step, ... out; returns their number. out may equal in.
  int Run(const Cplx32f* in, int n, Cplx32f* out, int64_t first, int step);

 private:
  struct Size {
    int length = 0;             // points
    WorkPlan forward;           // work to spectrum
    WorkPlan inverse;           // spectrum in place
    Vector<Cplx32f> response;   // forward transform of the zero-padded taps, over length
  };
  static constexpr int kSizes = 3;  // N, N / 2, N / 4

  // The smallest size whose new samples hold `remaining`, or N.
  const Size& SizeFor(int remaining) const;

  int history_ = 0;  // taps - 1
  Size sizes_[kSizes];
  Vector<Cplx32f> work_;      // history, then the new samples, then zeros (N points)
  Vector<Cplx32f> spectrum_;  // N points
};

}  // namespace DSP::detail
