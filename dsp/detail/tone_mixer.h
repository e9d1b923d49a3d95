#pragma once

// out = in × the unit tone amToneGen_32fc would write from *phase, in one pass
// and bit for bit, with *phase advanced as amToneGen_32fc advances it: the
// frequency tuner's kernel. One version per instruction set; MixTone picks
// one per processor (detail/cpu.h). The versions are exposed so that the
// tests hold each to the tone generator's output. len >= 1; out may be in.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

void MixTone(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase);

void MixToneGeneric(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase);
#if defined(__x86_64__)
void MixToneAvx2(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase);    // HasAvx2Fma()
void MixToneAvx512(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase);  // HasAvx512()
#endif

}  // namespace DSP::detail
