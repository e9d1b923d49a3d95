#pragma once

// The kernel behind the conversions of 16-bit samples to float; not part of
// the public interface.

#include <cstdint>

namespace DSP::detail {

// 2^-15: a 16-bit sample's full scale (32768) becomes 1.0.
inline constexpr float kFromFullScale = 1.0f / 32768.0f;

// dst[i] = (src[i] - offset) x 2^-15 for count values, exact (the difference
// fits a float's 24-bit significand and the scale is a power of two) for
// offsets within -2^23 .. 2^23. The arrays must not overlap. Runs the widest
// version below that the processor has.
void Int16ToFloat(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset);

// The versions, each computing exactly the above, named so that the tests can
// run every one the processor has. Baseline: SSE2 on x86-64, a plain loop
// elsewhere.
void Int16ToFloatBaseline(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset);
#if defined(__x86_64__)
void Int16ToFloatAvx2(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset);
void Int16ToFloatAvx512(const int16_t* __restrict src, float* __restrict dst, int64_t count, int32_t offset);
#endif

}  // namespace DSP::detail
