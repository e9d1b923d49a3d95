#pragma once

// Clearing, copying and filling sample arrays. Lengths are element counts
// (complex values count once). Unless noted, a member does nothing when a
// pointer is null or the length is below 1.

#include <cstdint>

#include "dsp/types.h"

namespace DSP {

// All bits of len elements cleared.
void Zero_8u(uint8_t* dst, int len);
void Zero_32s(int32_t* dst, int len);
void Zero_32f(float* dst, int len);
void Zero_32fc(Cplx32f* dst, int len);
void Zero_64f(double* dst, int len);
void Zero_64fc(Cplx64f* dst, int len);

// dst = src. No pointer test: the caller passes valid, non-overlapping arrays;
// a length below 1 copies nothing.
void Copy_8u(const uint8_t* src, uint8_t* dst, int len);
void Copy_16s(const int16_t* src, int16_t* dst, int len);
void Copy_16sc(const Cplx16s* src, Cplx16s* dst, int len);
void Copy_32s(const int32_t* src, int32_t* dst, int len);
void Copy_32f(const float* src, float* dst, int len);
void Copy_32fc(const Cplx32f* src, Cplx32f* dst, int len);
void Copy_64f(const double* src, double* dst, int len);
void Copy_64fc(const Cplx64f* src, Cplx64f* dst, int len);

// dst = src for arrays that may overlap. No pointer test, as Copy.
void Move_32f(const float* src, float* dst, int len);
void Move_32fc(const Cplx32f* src, Cplx32f* dst, int len);

// Every element = value.
void Set_8u(uint8_t value, uint8_t* dst, int len);
void Set_32s(int32_t value, int32_t* dst, int len);
void Set_32f(float value, float* dst, int len);
void Set_64fc(Cplx64f value, Cplx64f* dst, int len);

}  // namespace DSP
