#pragma once

// Per-sample operations on complex arrays: conjugate, power, magnitude and
// phase.
//
// Every member does nothing when a pointer is null or the length is below 1.

#include "dsp/types.h"

namespace DSP {

// (re, −im); dst may be src.
void Conj_32fc(const Cplx32f* src, Cplx32f* dst, int len);

// re² + im² in the element's precision.
void PowerSpectrum_32fc(const Cplx32f* src, float* dst, int len);
void PowerSpectrum_64fc(const Cplx64f* src, double* dst, int len);
// re² + im² of single-precision samples, squared and added in double.
void PowerSpectrum_32fc64f(const Cplx32f* src, double* dst, int len);

// √(re² + im²).
void Magnitude_32fc(const Cplx32f* src, float* dst, int len);
void Magnitude_64fc(const Cplx64f* src, double* dst, int len);

// atan2(im, re) in single precision, radians in −π … π.
void Phase_32fc(const Cplx32f* src, float* dst, int len);

}  // namespace DSP
