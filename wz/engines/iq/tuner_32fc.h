#pragma once

// Tuner_32fc: the block tone generator that moves a band centre to 0 Hz after
// the fast filters. It keeps one block of a unit-magnitude tone ready, so
// that the next block can be generated while the filter workers run and the
// multiplication is all that remains on the caller's path. The phase runs on
// from block to block, so consecutive blocks form one continuous tone.
//
// Threading: one thread at a time.

#include "dsp/types.h"
#include "dsp/vector.h"

namespace wz {

class Tuner_32fc {
 public:
  // frequency in cycles per output sample, taken modulo 1 into 0 .. 1;
  // length >= 1 samples a block. Generates the first block.
  Tuner_32fc(double frequency, int length);

  // Generates the next block unless one is ready.
  void Prepare();
  // samples (length values) *= the ready block, which is then used up.
  void Apply(Cplx32f* samples);

 private:
  int length_;
  double frequency_;
  float phase_ = 0.0f;  // radians, of the next block's first sample
  DSP::Vector<Cplx32f> tone_;
  bool ready_ = false;
};

}  // namespace wz
