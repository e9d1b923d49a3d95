#pragma once

// PowerSpectrumToDecibels_32fc64f's versions, one per instruction set; the
// public function picks one per processor (detail/cpu.h). Exposed so that the
// tests hold every version to the same bound. Each takes len >= 1 and valid,
// non-overlapping pointers.

#include "dsp/types.h"

namespace DSP::detail {

// The bound, in decibels, of the version PowerSpectrumToDecibels_32fc64f runs
// on this processor: for tests of what is built on it.
double PowerDecibelsBound();

// Within 3 units in the last place of the exact result.
void PowerDecibelsGeneric(const Cplx32f* src, double* dst, int len);
#if defined(__x86_64__)
// Within 1e-6 dB of the exact result; needs HasAvx512().
void PowerDecibelsAvx512(const Cplx32f* src, double* dst, int len);
// Within 1e-4 dB of the exact result (levels are read to 0.001 dB at best);
// needs HasAvx2Fma().
void PowerDecibelsAvx2(const Cplx32f* src, double* dst, int len);
#endif

}  // namespace DSP::detail
