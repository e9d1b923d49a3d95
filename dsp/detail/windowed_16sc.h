#pragma once

// The kernel behind DSP::ConvertWindowed_DCOffset_16sc32fc; not part of the
// public interface.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

// dst[i] = ((src[i].re - offset) x window[i], (src[i].im - offset) x
// window[i]) for len samples, the difference converted exactly and the
// product rounded once, so every version gives the same bits. The arrays
// must not overlap. Runs the widest version below that the processor has.
void Windowed16sc(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                  int32_t offset, int len);

// The versions, named so that the tests can run every one the processor has.
// Baseline: SSE2 on x86-64, a plain loop elsewhere.
void Windowed16scBaseline(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                          int32_t offset, int len);
#if defined(__x86_64__)
void Windowed16scAvx2(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                      int32_t offset, int len);
void Windowed16scAvx512(const Cplx16s* __restrict src, const float* __restrict window, Cplx32f* __restrict dst,
                        int32_t offset, int len);
#endif

}  // namespace DSP::detail
