#pragma once

// Polyphase interpolating FIR filter of the generator library: the equivalent
// of inserting U − 1 zeros after every input sample and filtering with the
// taps, computed without ever multiplying an inserted zero. Output
// out[i·U + p] = Σ_k h[p + k·U] · x[i − k], so phase p of input i uses every
// U-th tap. The gain of the zero-stuffed stream (1/U of the input's) is kept:
// the caller scales by U where it wants unit gain.
//
// The history (the last ⌈L / U⌉ − 1 inputs) carries across calls, so a stream
// interpolated in blocks of any sizes gives the same output, bit for bit, as
// the whole stream at once. SetTaps allocates; Filter allocates nothing,
// takes no lock and works in fixed chunks. One thread at a time per object.

#include <memory>

#include "dsp/types.h"

namespace DSP {

class FIRInterp_32fc {
 public:
  FIRInterp_32fc();
  ~FIRInterp_32fc();
  FIRInterp_32fc(const FIRInterp_32fc&) = delete;
  FIRInterp_32fc& operator=(const FIRInterp_32fc&) = delete;

  // Replaces the taps (len of them, real or complex) and the up factor, and
  // clears the history. Stops with an assertion for null taps ("taps"), len
  // below 1 ("tapsLen > 0") or a factor below 1 ("upFactor > 0").
  void SetTaps(const Cplx32f* taps, int tapsLen, int upFactor);

  // Delay of a linear-phase design, in output samples: taps / 2.
  int FilterDelay() const;

  // Clears the history, as if the stream started anew.
  void Flush();

  // Writes n × U samples to out for the n samples of in. out may equal in
  // (the outputs then replace the inputs); otherwise the two must not
  // overlap. Returns 0 without work when no taps are set or a pointer is
  // null, else 1 (n below 1 then does nothing).
  int Filter(const Cplx32f* in, Cplx32f* out, int n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace DSP
