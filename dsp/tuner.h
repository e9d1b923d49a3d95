#pragma once

// Frequency shifter for complex sample streams: multiplies each block by a
// unit tone whose phase runs on from block to block, so a stream tuned in
// blocks equals the stream tuned at once. The I/Q engines use it to move the
// signal of interest to zero frequency. One thread at a time per object.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"

namespace DSP {

class IQFreqTuner_32fc {
 public:
  // As Init(0.0, 0, true).
  IQFreqTuner_32fc();
  IQFreqTuner_32fc(double freq, int len, bool flag);

  // freq: shift in cycles per sample, -1 .. 1 (a negative shift -f is kept as
  // 1 - f; anything outside stops the program with an assertion); len: the
  // block length, the size of the tone buffer (allocated here when the length
  // changes, zeroed); flag: kept with the object, read by nothing. Resets the
  // phase to 0.
  void Init(double freq, int len, bool flag);

  // Sets the phase the tone has after n samples, in [0, 2 pi).
  void SetPhaseOffset(int64_t n);

  // out = in x tone for len samples (or count); out may be in. A count above
  // the block length is tuned in pieces of at most len samples.
  void Tune(const Cplx32f* in, Cplx32f* out);
  void Tune(const Cplx32f* in, Cplx32f* out, int count);

  // Writes the next n tone samples (at most len) into the tone buffer and
  // returns the new phase.
  double GenNextToneSegment(int n);

 private:
  double freq_ = 0.0;   // cycles per sample, in [0, 1)
  double phase_ = 0.0;  // radians, phase of the next tone sample
  int len_ = 0;
  bool flag_ = true;
  Vector<Cplx32f> tone_;
};

}  // namespace DSP
