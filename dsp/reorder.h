#pragma once

// Reversal and transposition of sample arrays. Values move unchanged.

#include "dsp/types.h"

namespace DSP {

// dst[i] = src[len - 1 - i]. src and dst are identical (reversed in place) or
// disjoint. Nothing is done for a null pointer or a length below 1; a single
// element is copied when dst is a separate array.
void Flip_32f(const float* src, float* dst, int len);
void Flip_64f(const double* src, double* dst, int len);

// buf reversed in place; lengths below 2 leave it as it is.
void Flip_32f_I(float* buf, int len);
void Flip_64f_I(double* buf, int len);

// Matrix transpose: src has roi.height rows of roi.width floats, rows srcStep
// BYTES apart; dst receives roi.width rows of roi.height floats, rows dstStep
// bytes apart, with dst[x][y] = src[y][x]. Steps are multiples of 4; the
// arrays must not overlap. Nothing is done for a null pointer or an empty roi.
void Transpose_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, Size_i32 roi);

}  // namespace DSP
