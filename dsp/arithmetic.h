#pragma once

// Element-wise arithmetic on sample arrays.
//
// Argument order: sources, destination, length, then the scale factor; a
// scalar operand comes before the destination. Subtraction and division take
// the subtrahend and the divisor FIRST: Sub(a, b) gives b - a and Div(a, b)
// gives b / a. `_I` forms work in place on their last array argument.
//
// Every member does nothing when a pointer is null or the length is below 1.
// A destination identical to a source is allowed; other overlaps are not.

#include <cstdint>

#include "dsp/types.h"

namespace DSP {

// a + b; the unsigned form wraps modulo 2^32, the complex one adds part by part.
void Add_32u(const uint32_t* a, const uint32_t* b, uint32_t* dst, int len);
void Add_32f(const float* a, const float* b, float* dst, int len);
void Add_64f(const double* a, const double* b, double* dst, int len);
void Add_32fc(const Cplx32f* a, const Cplx32f* b, Cplx32f* dst, int len);
void Add_32f_I(const float* src, float* srcDst, int len);

void AddC_32f(const float* src, float value, float* dst, int len);
void AddC_64f(const double* src, double value, double* dst, int len);
void AddC_32f_I(float value, float* srcDst, int len);

// b - a modulo 2^32. Only scaleFactor 0 exists; any other stops with an
// assertion, checked before the pointers.
void Sub_32s_Sfs(const int32_t* a, const int32_t* b, int32_t* dst, int len, int scaleFactor);
// b - a.
void Sub_64f(const double* a, const double* b, double* dst, int len);

// Low 16 bits of srcDst × value: no scaling and no saturation, so a product
// beyond 16 bits wraps.
void MulC_16s_I(int16_t value, int16_t* srcDst, int len);

void Mul_32f(const float* a, const float* b, float* dst, int len);
void Mul_64f(const double* a, const double* b, double* dst, int len);
void Mul_32f_I(const float* src, float* srcDst, int len);
void MulC_32f(const float* src, float value, float* dst, int len);
void MulC_64f(const double* src, double value, double* dst, int len);
void MulC_32f_I(float value, float* srcDst, int len);

// Complex product, neither operand conjugated.
void Mul_32fc(const Cplx32f* a, const Cplx32f* b, Cplx32f* dst, int len);
void Mul_64fc(const Cplx64f* a, const Cplx64f* b, Cplx64f* dst, int len);

// Complex samples scaled by a real factor (both parts).
void MulC32f_32fc(const Cplx32f* src, float value, Cplx32f* dst, int len);

// srcDst × (1 − weight) + src × weight: a first-order smoother's step over a
// whole row (a video filter, a running mean).
void AddWeighted_64f_I(const double* src, double weight, double* srcDst, int len);

// b / a.
void Div_64f(const double* a, const double* b, double* dst, int len);

// src × src.
void Sqr_32f(const float* src, float* dst, int len);
void Sqr_64f(const double* src, double* dst, int len);

}  // namespace DSP
