#pragma once

// Tap design and spectrum rearrangement of the generator library's
// correction filters.

#include "dsp/types.h"

namespace DSP {

// Windowed-sinc low-pass of any length (dsp/fir_sinc.h) with the window
// WinBlackman, WinHamming or WinNone, in the real parts of len complex taps;
// the imaginary parts are 0. Stops with an assertion for a cutoff of 0.5 or
// more ("cutoff < 0.5") or a len below 1 ("len >= 1"); null taps does nothing
// after those checks.
void GetLowpassFIRTaps_64fc(Cplx64f* taps, int len, float cutoff, WinType winType,
                            bool normalize);

// Moves the second half of a spectrum to the front, so that the zero
// frequency lands in the middle: for even n, dst[i] = src[i + n/2] and
// dst[i + n/2] = src[i]; for odd n, the n/2 + 1 values from the middle on
// come first. src may equal dst; otherwise they must not overlap. A null
// pointer or n below 1 does nothing.
void FFTShift(const Cplx64f* src, Cplx64f* dst, int n);

// Undoes FFTShift (the same move for even n).
void IFFTShift(const Cplx64f* src, Cplx64f* dst, int n);

}  // namespace DSP
