#pragma once

// Inner loops of the polyphase interpolator (fir_interp.h); internal. They
// run once per input sample over every tap, at rates up to the generator's
// full output rate.
//
// Real taps: output p of input i (phase p < U) is
//   out[i·U + p] = Σ_{r<P} phaseTaps[r·U + p] · w[i + r]
// over the window w of n + P − 1 samples (oldest first), each tap scaling
// both parts of the sample; kInterpWindowSlack samples more must be
// readable, finite or not (they meet only lanes that are dropped). The vector versions put consecutive inputs'
// outputs of one phase in the lanes: the window vector of row r serves every
// phase, and a row's tap is one value broadcast to all lanes, so no lane is
// padding whatever the factor and no sum crosses lanes.
//
// Each output is the same chain of products summed row by row in order,
// whichever version or group computes it, so results do not depend on how a
// stream is cut; the AVX2 and AVX-512 versions fuse each multiply and add
// (and agree bit for bit), the generic one rounds twice. One version per
// instruction set; InterpolateRealTaps picks one per processor (detail/cpu.h);
// the versions are exposed for the tests.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

constexpr int kInterpWindowSlack = 96;

void InterpolateRealTaps(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor, Cplx32f* out);

void InterpolateRealTapsGeneric(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor,
                                Cplx32f* out);
#if defined(__x86_64__)
void InterpolateRealTapsAvx2(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor,
                             Cplx32f* out);  // HasAvx2Fma()
void InterpolateRealTapsAvx512(const Cplx32f* w, int n, const float* phaseTaps, int rows, int upFactor,
                               Cplx32f* out);  // HasAvx512()
#endif

// Complex taps: rows of U complex taps; out[i·U + p] = Σ_r row_r[p] · w[i + r]
// over the plain window w (no slack read).
void InterpolateComplexTaps_32fc(const Cplx32f* w, int n, const Cplx32f* rows, int taps,
                                 int upFactor, Cplx32f* out);

}  // namespace DSP::detail
