#pragma once

// A numerically controlled oscillator that shifts blocks of complex samples
// in frequency: each block is multiplied by a stored table of one block of a
// unit tone. The engines use it to remove the synthesizer's residual tuning
// error and to move a wanted offset to 0 Hz.
//
// A stream is tuned block after block by Tune_I (or Tune) and then
// GenerateTones, which refills the table from the phase where the previous
// one ended, so the blocks are multiplied by one continuous tone. Tune and
// Tune_I never change the table: tuning twice without GenerateTones in
// between applies the same segment twice. One thread at a time.

#include "kq/engines/shared/aligned_array.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class Tuner {
 public:
  // length samples per block; freq in cycles per sample, a negative one kept
  // as freq + 1 (the same tone, as the table generator wants it in [0, 1));
  // phase in radians of the first sample. Allocates and fills the table.
  Tuner(long length, double freq, double phase);
  Tuner(const Tuner&) = delete;
  Tuner& operator=(const Tuner&) = delete;

  // Refills the table with the next block of the tone; the phase moves on to
  // the sample after the block.
  void GenerateTones();

  // out[i] = in[i] x table[i], for one block.
  void Tune(const Ipp64fc* in, Ipp64fc* out) const;
  void Tune_I(Ipp64fc* inout) const;

  // Stores freq as given (no adjustment of a negative value) and refills.
  void SetFreq(double freq);
  // p reduced into [0, 2 pi] by whole turns (2 pi itself stays 2 pi).
  double GetPosPhase(double p) const;
  void SetPhase(double p);
  void Offset(double d);

 private:
  int length_;
  double freq_;
  double phase_;  // radians, of the next tone sample to be generated
  AlignedArray<Ipp64fc> tones_;
};

}  // namespace kq
