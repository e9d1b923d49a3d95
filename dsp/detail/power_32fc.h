#pragma once

// The kernel behind DSP::PowerSpectrum_32fc; not part of the public
// interface.

#include "dsp/types.h"

namespace DSP::detail {

// dst[i] = re² + im² of src[i] for len values, each product and the sum
// rounded on their own (no fused multiply-add), so every version gives the
// same bits. dst may be src's own memory (reinterpret_cast<float*>(src)):
// each step loads its values before it stores, and its store lands below
// every value still to be read. Runs the widest version below that the
// processor has.
void Power32fc(const Cplx32f* src, float* dst, int len);

// The versions, named so that the tests can run every one the processor has.
// Baseline: SSE2 on x86-64, a plain loop elsewhere.
void Power32fcBaseline(const Cplx32f* src, float* dst, int len);
#if defined(__x86_64__)
void Power32fcAvx2(const Cplx32f* src, float* dst, int len);
void Power32fcAvx512(const Cplx32f* src, float* dst, int len);
#endif

}  // namespace DSP::detail
