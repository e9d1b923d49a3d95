#pragma once

// The generator's digital frequency shifter: multiplies the interpolated
// stream by a complex tone e^(j(φ + 2π·freq·k)), whose phase runs on from
// block to block. It moves a QRA80's signal at or below 17.5 MHz, where no
// synthesizer is used, from zero frequency to the requested one, and takes
// out the synthesizer's residual frequency error elsewhere.
//
// The tone is computed in double and narrowed. The constructor allocates the
// two tone buffers; nothing else allocates. One thread at a time.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"

namespace qra {

class IQFreqTuner_32fc {
 public:
  // freq as SetFreq; len: the longest block (the tone buffers' size);
  // generateTone: compute the tone for every block (else the tone buffer is
  // used as it stands, filled by GenNextToneSegment).
  IQFreqTuner_32fc(double freq, int len, bool generateTone);
  IQFreqTuner_32fc(const IQFreqTuner_32fc&) = delete;
  IQFreqTuner_32fc& operator=(const IQFreqTuner_32fc&) = delete;

  // Shift in cycles per sample: a negative f becomes f + 1, then the value
  // is held in [0, 1] (NaN gives 0). 0 and 1 pass samples through.
  void SetFreq(double f);
  double Freq() const { return freq_; }
  // The phase the tone has after n samples, in [0, 2π).
  void SetPhaseOffset(int n);
  void SetMagnitude(double m) { magnitude_ = m; }

  // out = in × tone for n samples; out may equal in. A block longer than the
  // tone buffer is shifted in pieces of the buffer's length.
  void Tune(const Cplx32f* in, Cplx32f* out, int n);
  void Tune_I(Cplx32f* buf, int n) { Tune(buf, buf, n); }

  // With tone generation on: computes the next n tone samples (at most len)
  // into the tone buffer; otherwise does nothing.
  void GenNextToneSegment(int n);

 private:
  bool Shifts() const { return freq_ != 0.0 && freq_ != 1.0; }

  bool generateTone_;
  double freq_ = 0.0;   // cycles per sample, in [0, 1]
  double phase_ = 0.0;  // radians, phase of the next tone sample
  int len_;
  double magnitude_ = 1.0;
  DSP::Vector<Cplx64f> tone64_;
  DSP::Vector<Cplx32f> tone32_;
};

}  // namespace qra
