#pragma once

// IQSweepListTuner: moves one sweep-list step's frequency to 0 Hz. It turns
// the unit's 16-bit samples into complex floats (x / 32768, less the
// receiver's DC offset in counts), multiplies them by a running tone and
// delivers complex floats or 16-bit samples (x 32768, truncated and
// saturated). Works in blocks of at most 2048 samples through one work
// buffer; the tone's phase runs on across calls until the next Init.
//
// Written once for the zr (no DC offset) and yq (offset 576) libraries.
// Construction allocates; Init and Tune allocate nothing. One thread.

#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace instrument {

class IQSweepListTuner {
 public:
  static constexpr int kBlock = 2048;

  // Throws std::bad_alloc when the work buffer cannot be had.
  explicit IQSweepListTuner(int dcOffset);
  IQSweepListTuner(const IQSweepListTuner&) = delete;
  IQSweepListTuner& operator=(const IQSweepListTuner&) = delete;

  // A new shift in cycles per sample (-1 .. 1), phase from 0.
  void Init(double cyclesPerSample);

  void Tune(const Cplx16s* in, Cplx32f* out, int n);
  void Tune(const Cplx16s* in, Cplx16s* out, int n);

 private:
  const int dcOffset_;
  DSP::Vector<Cplx32f> work_;
  DSP::IQFreqTuner_32fc tuner_;
};

}  // namespace instrument
