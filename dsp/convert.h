#pragma once

// Conversions between the instruments' 16-bit samples and floating point, and
// between the other element types. Full scale: a 16-bit value x stands for
// x / 32768, so ±32768 maps to ±1.0.
//
// Conversions to 16 bits saturate to −32768 … 32767: a sample at or beyond
// full scale stays at the rail instead of wrapping to the opposite sign. NaN
// converts to −32768.
//
// Members marked "no pointer test" trust their caller's pointers; a length
// below 1 converts nothing. The others also do nothing for a null pointer.
// Source and destination never overlap.

#include <cstdint>

#include "dsp/types.h"

namespace DSP {

// x × 32768, truncated towards zero, saturated.
void Convert_32f16s(const float* src, int16_t* dst, int len);
// Both parts as Convert_32f16s.
void Convert_32fc16sc(const Cplx32f* src, Cplx16s* dst, int len);
// x × 2^−scaleFactor, truncated towards zero, saturated; scaleFactor −15 is
// Convert_32f16s.
void Convert_32f16s_Sfs(const float* src, int16_t* dst, int len, int scaleFactor);

// x × 2^−scaleFactor with the product in double, truncated towards zero.
// scaleFactor lies in −30 … 0 and the caller keeps the results within 32 bits.
void Convert_32f32s_Sfs(const float* src, int32_t* dst, int len, int scaleFactor);

// Both parts x × 2^−15; scaleFactor is not read. No pointer test.
void Convert_16sc32fc_Sfs(const Cplx16s* src, Cplx32f* dst, int len, int scaleFactor);
// Both parts x × 2^−15. No pointer test.
void Convert_16sc32fc(const Cplx16s* src, Cplx32f* dst, int len);
// x × 2^−15. scaleFactor must be 15 (assertion, checked first). No pointer test.
void Convert_16s32f_Sfs(const int16_t* src, float* dst, int len, int scaleFactor);
// x × 2^−15. No pointer test.
void Convert_16s32f(const int16_t* src, float* dst, int len);
// x × 2^−15 × window[i]: the same product as Convert_16s32f followed by a
// multiplication by the window, in one pass. dst overlaps neither source.
void ConvertWindowed_16s32f(const int16_t* src, const float* window, float* dst, int len);
// x × 2^−15 in double. No pointer test.
void Convert_16s64f(const int16_t* src, double* dst, int len);
// Unscaled. No pointer test.
void Convert_32s32f(const int32_t* src, float* dst, int len);
// Double narrowed to the nearest float.
void Convert_64f32f(const double* src, float* dst, int len);
// Both parts (x − offset) × 2^−15, one offset for I and Q (the DC offset of the
// receiver, in 16-bit counts). No pointer test.
void Convert_DCOffset_16sc32fc(const Cplx16s* src, Cplx32f* dst, int offset, int len);
// Both parts (x − offset) × factor[i], one pass: a window applied as the
// samples are converted, the scale folded into `factor` (a factor of
// w × 2^−15 gives exactly the product of the conversion above and w). One
// factor per scalar, as (w, w) pairs. No pointer test.
void ConvertScaled_DCOffset_16sc32fc(const Cplx16s* src, const Cplx32f* factor, Cplx32f* dst, int offset,
                                     int len);
// Both parts (x − offset) × window[i]: the same as ConvertScaled_DCOffset_16sc32fc
// with the factor (window[i], window[i]), from one real value per complex
// sample, half the bytes of the pairs. dst overlaps neither source. Nothing
// when a pointer is null or len is below 1.
void ConvertWindowed_DCOffset_16sc32fc(const Cplx16s* src, const float* window, Cplx32f* dst, int offset,
                                       int len);

}  // namespace DSP
