#pragma once

// The ARM build's video processor: the kq video processing (frames an
// eighth of a window apart, runs averaged by the video ratio, minimum and
// maximum or mean detector, dB at the end) over the ARM build's
// single-precision FFT.
//
// Interface (the engines rely on it; how it is shared with the x86-64
// build's VideoProc is this header's business):
//   VideoProc(FFT* fft, int detector, double videoRatio, int blockLength, bool skip256);
//   void Process(Complex32* block, float* outMin, float* outMax, bool conjugate);
//   int blockLength;  and the other public plan fields of the kq VideoProc.
// VideoProc stays a class (not an alias): the engine base forward-declares it.

#include "kq/arm/engines/shared/fft.h"
