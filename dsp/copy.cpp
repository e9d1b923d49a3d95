/*
 * Clears, copies and fills arrays through four private templates, to which the typed functions
 * forward. Clearing and filling check pointers and length before writing, while copying and moving
 * check the length alone. No state is kept between calls.
 */
#include "dsp/copy.h"

#include <algorithm>
#include <cstring>

#include "dsp/detail/kernel.h"

namespace DSP {
namespace {

using detail::Usable;

// Cleared bits read as 0 in integers and +0.0 in IEEE floats, so one byte fill serves both.
template <typename T>
void ZeroBits(T* dst, int len) {
  if (Usable(len, dst)) {
    // The byte count is formed in size_t: 2^28 doubles take 2^31 bytes, one more than an int
    // holds.
    std::memset(dst, 0, static_cast<size_t>(len) * sizeof(T));
  }
}

// Copy and Move trust their caller's pointers; only the length is read, so
// that a zero length never reaches memcpy with arbitrary pointers.
template <typename T>
void CopyElements(const T* src, T* dst, int len) {
  if (len > 0) {
    std::memcpy(dst, src, static_cast<size_t>(len) * sizeof(T));
  }
}

template <typename T>
void MoveElements(const T* src, T* dst, int len) {
  if (len > 0) {
    std::memmove(dst, src, static_cast<size_t>(len) * sizeof(T));
  }
}

// memset can only repeat a single byte, so an arbitrary value is written element by element.
template <typename T>
void Fill(T value, T* dst, int len) {
  if (Usable(len, dst)) {
    std::fill_n(dst, len, value);
  }
}

}  // namespace

void Zero_8u(uint8_t* dst, int len) { ZeroBits(dst, len); }
void Zero_32s(int32_t* dst, int len) { ZeroBits(dst, len); }
void Zero_32f(float* dst, int len) { ZeroBits(dst, len); }
void Zero_32fc(Cplx32f* dst, int len) { ZeroBits(dst, len); }
void Zero_64f(double* dst, int len) { ZeroBits(dst, len); }
void Zero_64fc(Cplx64f* dst, int len) { ZeroBits(dst, len); }

void Copy_8u(const uint8_t* src, uint8_t* dst, int len) { CopyElements(src, dst, len); }
void Copy_16s(const int16_t* src, int16_t* dst, int len) { CopyElements(src, dst, len); }
void Copy_16sc(const Cplx16s* src, Cplx16s* dst, int len) { CopyElements(src, dst, len); }
void Copy_32s(const int32_t* src, int32_t* dst, int len) { CopyElements(src, dst, len); }
void Copy_32f(const float* src, float* dst, int len) { CopyElements(src, dst, len); }
void Copy_32fc(const Cplx32f* src, Cplx32f* dst, int len) { CopyElements(src, dst, len); }
void Copy_64f(const double* src, double* dst, int len) { CopyElements(src, dst, len); }
void Copy_64fc(const Cplx64f* src, Cplx64f* dst, int len) { CopyElements(src, dst, len); }

// Suits shifts within one array: with src = a + 1, dst = a and len = 3, the old a[1] to a[3] land
// intact in a[0] to a[2].
void Move_32f(const float* src, float* dst, int len) { MoveElements(src, dst, len); }
void Move_32fc(const Cplx32f* src, Cplx32f* dst, int len) { MoveElements(src, dst, len); }

void Set_8u(uint8_t value, uint8_t* dst, int len) { Fill(value, dst, len); }
void Set_32s(int32_t value, int32_t* dst, int len) { Fill(value, dst, len); }
void Set_32f(float value, float* dst, int len) { Fill(value, dst, len); }
void Set_64fc(Cplx64f value, Cplx64f* dst, int len) { Fill(value, dst, len); }

}  // namespace DSP
