#pragma once

// The windowed-sinc core behind every low-pass tap designer of the library:
// the designers differ only in which lengths and windows they admit, so they
// share this one computation and give bit-identical taps where they overlap.

#include "dsp/types.h"

namespace DSP {

// taps[k] = sin(x) / x (1 at x = 0) with x = 2 × cutoff × π × (k − (len − 1) / 2),
// cutoff in cycles per sample, then multiplied by the len-point window
// (WinBlackman, WinHamming, or WinNone for none; any other value stops with
// the assertion "false"). With normalize every tap is divided by their sum,
// which makes the gain at zero frequency exactly 1.
//
// The centre lies at (len − 1) / 2 for odd and even lengths alike, so the taps
// are symmetric and the delay is (len − 1) / 2 samples. taps holds len values;
// a null taps does nothing, len 0 writes nothing, and a negative len stops
// with the assertion of the window's buffer (unless the window is WinNone).
void DesignWindowedSinc_64f(double* taps, int len, double cutoff, WinType window, bool normalize);

}  // namespace DSP
