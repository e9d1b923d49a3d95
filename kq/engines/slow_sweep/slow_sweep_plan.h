#pragma once

// The frequency plan of a slow sweep, in either build's precision: the
// native centre and start, the sample clock (the alternate clock when the
// centre sits near a harmonic of the normal one), the bin grid of the one
// capture, and the two passes of image rejection (IF, PLL residual, NCO
// shift and whether the pass comes out mirrored). The engines keep their
// sample buffers and traces; this keeps the arithmetic.

#include "kq/core/model/sampling.h"

namespace kq {

// A bin of the two passes merged: the secondary value unless it reads 1 dB
// or more above the primary one (a spur or image the secondary LO moved onto
// it); a NaN on either side keeps the primary.
template <typename T>
T MergePasses(T primary, T secondary) {
  constexpr T kSecondaryMarginDb = 1;
  return secondary - kSecondaryMarginDb < primary ? secondary : primary;
}

class ADF_Tuner;
class Corrections;
class Settings;

struct SlowSweepPlan {
  // One measurement of the span.
  struct Pass {
    bool primary = true;
    int ifIndex = 0;
    double residual = 0.0;  // wanted centre minus what the PLL words tune, Hz
    double shift = 0.0;     // NCO frequency, Hz
    bool inverted = false;  // the alternate clock mirrors the IF 0 passes
    // The video processor conjugates a mirrored pass back after the shift.
    bool conjugate = false;
  };

  static constexpr int kNormalClock = 0;
  static constexpr int kAlternateClock = 1;

  // IF of pass index 0 or 1 under the clock in use, Hz.
  double IFFreq(int index) const;
  // The correction (dB) of swept bin i measured on this pass.
  double CorrectionAt(Corrections& corrections, const Pass& pass, int i, int atten, int gain) const;

  double nativeCenter = 0.0;
  double nativeStart = 0.0;
  int band = 0;
  bool flipped = false;
  bool alternateClock = false;
  double sampleRate = kSampleRateHz;
  int fftSize = 0;
  double binSize = 0.0;
  int sweepLength = 0;
  int binOffset = 0;       // FFT bin of swept bin 0
  double startFreq = 0.0;  // actual frequency of swept bin 0, Hz
  Pass primary;
  Pass secondary;
};

// The plan of a slow sweep from the settings' centre, start, span and
// reference level and the FFT length; asks the synthesizer for the passes'
// residuals.
SlowSweepPlan PlanSlowSweep(const Settings& settings, Corrections& corrections, ADF_Tuner& synth, int fftSize);

}  // namespace kq
