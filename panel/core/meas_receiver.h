#pragma once

// The measuring receiver's analysis of one 65536-sample capture at the
// tuned frequency: carrier frequency and power, AM and FM peaks, RMS values
// and modulation rates.

#include <cstdint>

#include "panel/core/sample_clock.h"

namespace panel {

constexpr int kMeasRcvrSamples = 65536;

struct MEAS_RCVR_STRUCT {
  double tuneFreq;      // in, Hz
  double lowPassFreq;   // in, Hz: cut-off of the demodulated-signal low-pass
  double bandPassFreq;  // in, Hz: centre of the demodulated-signal band-pass
  int32_t lowPassOn;    // in: low-pass (and the mean removed first)
  int32_t bandPassOn;   // in
  double carrierFreq;   // out, Hz
  double amRate;        // out, Hz
  double fmRate;        // out, Hz
  double power;         // out, dBm
  double fmPeakPos;     // out, Hz
  double fmPeakNeg;     // out, Hz
  double fmRms;         // out, Hz
  double amPeakPos;     // out, percent
  double amPeakNeg;     // out, percent
  double amRms;         // out, percent
};

// I and Q hold kMeasRcvrSamples raw samples taken at clock.sampleRate /
// decimation Hz.
void FillMeasRcvrStruct(MEAS_RCVR_STRUCT* m, int decimation, const int* I, const int* Q,
                        const SampleClock& clock = {});

}  // namespace panel
