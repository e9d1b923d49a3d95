#pragma once

// Complex tone generators. A tone continues exactly from call to call through
// the phase the caller keeps: generating 1500 and then 500 samples gives the
// same samples as one call of 2000.

#include <cstdint>

#include "dsp/types.h"

// Writes len samples dst[k] = magnitude * exp(j (phi + 2 pi freq k)), phi being
// *phase on entry (radians), freq in cycles per sample. On return *phase holds
// the phase of the sample after the last one, reduced by fmod to (-2 pi, 2 pi)
// with the sign of freq, and the same value is returned. len below 1 writes
// nothing and leaves *phase alone.
//
// Samples are computed in single precision by complex rotation, re-anchored
// from the exact double phase every 1024 samples, so rounding never builds up
// over more than 1024 samples.
double amToneGen_32fc(Cplx32f* dst, double freq, double magnitude, double* phase, int64_t len);

namespace DSP {

// amToneGen_32fc with the phase kept in float; a null dst or phase does nothing.
void Tone_32fc(Cplx32f* dst, int len, float magnitude, float freq, float* phase);

// The same tone in double precision (rotation in double, re-anchored every
// 1024 samples); a null dst or phase or len below 1 does nothing.
void Tone_64fc(Cplx64f* dst, int len, double magnitude, double freq, double* phase);

}  // namespace DSP
