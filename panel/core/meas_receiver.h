#pragma once

// The measuring receiver's analysis of one 65536-sample capture at the
// tuned frequency: carrier frequency and power, AM and FM peaks, RMS values
// and modulation rates.

#include <cstdint>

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

// The sample clock a capture was taken on: its rate before decimation, Hz,
// and whether it mirrors the IF (the phase then turns the other way).
struct MeasRcvrClock {
  double sampleRate = 486111.111;
  bool mirrored = false;
};

// I and Q hold kMeasRcvrSamples raw samples taken at clock.sampleRate /
// decimation Hz.
void FillMeasRcvrStruct(MEAS_RCVR_STRUCT* m, int decimation, const int* I, const int* Q,
                        const MeasRcvrClock& clock = {});

}  // namespace panel
