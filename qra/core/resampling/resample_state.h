#pragma once

// The resampling plan: how a client sample rate is interpolated to the rate
// the generator's DAC runs at. Up to three interpolation stages with integer
// factors; the DAC clock is two or three times the interpolated rate. The
// device keeps the current plan, sizes its blocks and counts its waits with
// it; FilterMultiPass executes it.

#include <cstdint>

namespace qra {

struct ResampleState {
  double inputRate = 50e6;   // client samples per second
  double outputRate = 50e6;  // after interpolation: inputRate × ratio
  int32_t stages = 0;        // stages in use, 0 … 3: always the first ones
  int32_t factor1 = 1;       // stage factors, 1 for a stage not in use
  int32_t factor2 = 1;
  int32_t factor3 = 1;
  int32_t taps1 = 0;  // FIR length of each stage
  int32_t taps2 = 0;
  int32_t taps3 = 0;
  bool dacX3 = false;  // outputRate < 34e6: the DAC clock is 3 × outputRate, else 2 ×
  int32_t delay = 0;   // delay of the whole cascade, in output samples

  // Sets the three factors and derives from them (and inputRate) the tap
  // counts (the power of two at or above 20 × factor, plus one), the stages
  // in use, outputRate, dacX3 and delay. A stage's delay counts in samples
  // of its own output rate, so an earlier stage's is weighed by the factors
  // of the stages after it.
  void SetFactors(int f1, int f2, int f3);

  int ResampleRatio() const { return factor1 * factor2 * factor3; }
  int64_t OutputSizeFromInputSize(int n) const { return int64_t{n} * ResampleRatio(); }
  // The DAC clock, in Hz: the unit of every wait and timer word.
  double DeviceDACRate() const { return outputRate * (dacX3 ? 3.0 : 2.0); }

  bool operator==(const ResampleState&) const = default;
};

// The plan for a client rate. Normal mode puts the output rate in
// (25e6, 50e6]; low-frequency mode (a QRA80 at or below 17.5 MHz, whose
// signal is made digitally) in (34e6, 52e6), with factors of 3 and 6 as
// well. Rates above 22e6 (26e6 in low-frequency mode) pass uninterpolated.
// Below the lowest row (12207.03125 or 34e6 / 3072 samples/s; client rates
// never go there) the plan is the base one: no stages, output rate 50e6.
ResampleState GetResampleState(double rate, bool lowFreqMode);

}  // namespace qra
