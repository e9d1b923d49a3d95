#pragma once

// Power ratios to decibels, 10 · log10(x), in one pass: spectra convert every
// bin of every frame, and a logarithm pass followed by a scaling pass walks
// each row twice. Every member does nothing when a pointer is null or the
// length is below 1.
//
// 0 gives −inf, +inf gives +inf, negative and NaN inputs give NaN.

#include "dsp/types.h"

namespace DSP {

// Within 3 units in the last place of the exact result over the whole double
// range (subnormals included); on processors with AVX2 but not AVX-512,
// within 1e-4 dB of it where that is looser (levels are read to 0.001 dB at
// best), so that the logarithm can be taken in float. dst may be src.
void PowerToDecibels_64f(const double* src, double* dst, int len);

// The power of single-precision complex samples (re² + im², squared and
// added in double as PowerSpectrum_32fc64f does) straight to decibels, so
// that a long spectrum row is not written as power and read back. Within
// 1e-6 dB of the exact result over the whole float range (subnormals
// included): an absolute bound, which lets the processors that have AVX-512
// use a short logarithm. src and dst must not overlap.
void PowerSpectrumToDecibels_32fc64f(const Cplx32f* src, double* dst, int len);

}  // namespace DSP
