#pragma once

// Windowed conversion of one of the two sample streams interleaved in a
// block of 16-bit samples: a transform split into even and odd samples
// reads each half without first copying it out.

#include <cstdint>

namespace DSP {

// dst[i] = src[2 i] × 2^-15 × window[i] for i < len: the same product as
// ConvertWindowed_16s32f on every second sample (pass src + 1 for the odd
// ones). src holds at least 2 len - 1 samples; dst overlaps neither source.
// Nothing when a pointer is null or len is below 1.
void ConvertWindowedStride2_16s32f(const int16_t* src, const float* window, float* dst, int len);

}  // namespace DSP
