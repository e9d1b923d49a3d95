#pragma once

// The kernel behind the conversions to 16-bit samples; not part of the public
// interface.

#include <cstdint>

namespace DSP::detail {

// dst[i] = src[i] x scale truncated towards zero and saturated to
// -32768 .. 32767; NaN gives -32768. The arrays must not overlap. Runs the
// widest version below that the processor has.
void ScaleToInt16(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale);

// The versions, each computing exactly the above, named so that the tests can
// run every one the processor has. Baseline: SSE2 on x86-64, a plain loop
// elsewhere.
void ScaleToInt16Baseline(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale);
#if defined(__x86_64__)
void ScaleToInt16Avx2(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale);
void ScaleToInt16Avx512(const float* __restrict src, int16_t* __restrict dst, int64_t count, float scale);
#endif

}  // namespace DSP::detail
