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

// Levels worked by hand from the fixture's images (cal_image_builder.h) for
// the slow sweep's level checks of both builds: a 0.1 tone (-20 dB of full
// scale, +3.0103 dB of window) read at attenuation index 1 and gain index 1
// on IF type 1, without the preamplifier, at the simulated unit's 25.0 C.
//
// KQ10 tone at 100.01 MHz (low band), attenuator step 5 dB: uncorrected
// -20 + 3.0103 - 5 = -21.9897 dB. Correction, in the terms of
// Corrections10:
//  low-band amplitude, EEPROM entries 99 and 100 of step 1 (100 + i + 2a:
//  201, 202) at 0.01 of the way: (201.01 - 128) / 32 = +2.2815625
//  raw IF clip, gain 1: (IF-clip-low word 30768 - 32768) x 0.001 - 10.5 = -12.5
//  temperature term, 25 C is block 5 exactly: L[5] - L[6] at step 1 is
//  -0.15 (0.15 a block), plus IF-type-1 table J[5] = 0.55: 0.40, subtracted
//  attenuation, 5 dB a step: +5
//  IF response, type 1 entry 25 = 100: 0 dB; decimator droop at 0 Hz 0,
//  plus type 2's 0.6 dB
//  less the fixed 3 dB
//  2.2815625 - 12.5 - 0.40 + 5 + 0.6 - 3 = -8.0184375
inline constexpr double kSlowKQ10HandWorkedDb = -21.9897 - 8.0184375;
// KQ30 tone at 2399.96 MHz (band 1), attenuator step 10 dB: uncorrected
// -20 + 3.0103 - 10 = -26.9897 dB. Correction, in the terms of
// Corrections30:
//  IF clip, 25 C is block 5 exactly; band 1's rows start at global row 66,
//  150 MHz, 10 MHz apart: (2399.96 - 150) / 10 = 224.996, rows 290 and 291;
//  IF type 1 at step 1 reads column 1: 10 + 1 + 0.01 r + 0.1 x 5 = 14.40 and
//  14.41, so 14.40996 at 0.996 of the way, negated: -14.40996
//  gain-1 offset: -2.0
//  IF response, type 1 entry 25 of block 6: 0.5 + 0.02 x 25 = 1.0, 0 dB;
//  decimator droop at 0 Hz 0
//  less the fixed 3 dB
//  -14.40996 - 2 - 3 = -19.40996
inline constexpr double kSlowKQ30HandWorkedDb = -26.9897 - 19.40996;

}  // namespace kq_test
