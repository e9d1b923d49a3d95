#pragma once

// IF flatness pieces both models share: the decimator's passband ripple and
// the grid of the 51-point IF response tables.

#include "kq/core/calibration/table_index.h"

namespace kq {

// The decimator's passband droop in dB at an IF offset (Hz, either sign),
// negated so that it can be added as a correction. Tabulated per kHz to
// 125 kHz; beyond, extrapolated from the last two entries.
double DecimatorFlatness(double offsetHz);

// Position in a 51-entry IF response table whose entry k lies at an offset of
// (25 - k) x 5 kHz (offsets past +-125 kHz extrapolate).
inline GridPosition IFResponsePositionOf(double ifOffsetHz) {
  return GridPositionOf(25.0 - ifOffsetHz / 5000.0, 49);
}

}  // namespace kq
