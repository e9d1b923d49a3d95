#pragma once

// Reading a simulated tone back from a finished sweep, and the level the
// unit's calibration gives it, as the stepped sweep engines' tests of both
// builds check them (the ARM build measures in single precision, with the
// same calibration and grid).

#include <algorithm>
#include <cmath>
#include <vector>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/sweep_info.h"

namespace kq_test {

// The window's 1 + j in every spectrum: +3.01 dB in power.
inline constexpr double kWindowFactorDb = 3.0103;

struct Peak {
  int index;
  double freq;  // Hz, from the sweep's start and bin
  double level;
};

// The trace's highest bin.
template <typename T>
Peak FindPeak(const std::vector<T>& trace, const kq::SweepInfo& info) {
  const auto top = std::max_element(trace.begin(), trace.end());
  const int index = static_cast<int>(top - trace.begin());
  return {index, info.startFreq + index * info.binSize, static_cast<double>(*top)};
}

// What a tone of this amplitude (of full scale) reads at the unit's
// attenuation index before corrections.
inline double UncorrectedDb(double amplitude, int attenIndex, double attenStepDb) {
  return 20.0 * std::log10(amplitude) + kWindowFactorDb - attenIndex * attenStepDb;
}

// A fast sweep's level of a tone (native Hz) read uncorrectedDb before
// corrections. The tone's step is the one whose centre lies nearest; the IF
// response is calibrated by the distance from it (less the grid's
// 5555.56 Hz offset from the IF), the band by the step's LO.
inline double FastSweepToneDb(kq::Corrections& corrections, double tone, double uncorrectedDb, int atten,
                              int gain) {
  const double stepLO = std::floor((tone + 10.7e6) / 200e3 + 0.5) * 200e3;
  const double ifOffset = tone - (stepLO - 10.7e6) - 5555.56;
  return uncorrectedDb + corrections.GetCorrectionAt(tone, atten, gain, 1, ifOffset, corrections.GetBand(stepLO));
}

// A slow sweep's level of a tone (native Hz) read uncorrectedDb before
// corrections, in the band of the sweep's start (Hz as the client gave it).
// Each pass reads the tone through its own IF's calibration (the primary
// on IF type 1, the secondary on secondaryIFType); with image rejection the
// second pass's value is taken unless it reads 1 dB or more higher.
inline double SlowSweepToneDb(kq::Corrections& corrections, double startFreq, double tone, double uncorrectedDb,
                              int atten, int gain, bool reject, int secondaryIFType) {
  const int band = corrections.GetBand(corrections.ActualToNativeFreq(startFreq));
  const double primary = uncorrectedDb + corrections.GetCorrectionAt(tone, atten, gain, 1, 0.0, band);
  const double secondary =
      uncorrectedDb + corrections.GetCorrectionAt(tone, atten, gain, secondaryIFType, 0.0, band);
  return reject && secondary - 1.0 < primary ? secondary : primary;
}

}  // namespace kq_test
