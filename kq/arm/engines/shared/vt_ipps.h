#pragma once

// The ARM build's vector primitives: the single-precision calls the kq code
// makes, in the argument order of the vector library the x86-64 build links
// (sources first, then destination, then length). Portable code: the build
// runs on boards without that library.
//
// Every function does nothing when len is below 1; the element-wise ones may
// work in place (dst equal to a source). None allocates or returns a status.

#include <complex>

namespace kqarm {

using Complex32 = std::complex<float>;

// sin(pi x) / (pi x), 1 at x = 0.
float sincN(float x);

void VTippsConj_32fc(const Complex32* src, Complex32* dst, int len);
// dst = src1 x src2, with C99 complex semantics for infinities and NaN.
void VTippsMul_32fc(const Complex32* src1, const Complex32* src2, Complex32* dst, int len);
// A Blackman-windowed sinc low-pass of len taps with cut-off rFreq (cycles
// per sample), normalised to unit sum.
void VTippsFIRGenLowpass_32f(float rFreq, float* taps, int len);
void VTippsPowerSpectr_32fc(const Complex32* src, float* dst, int len);
void VTippsLn_32f(const float* src, float* dst, int len);
void VTippsExp_32f(const float* src, float* dst, int len);
void VTippsMulC_32f(const float* src, float val, float* dst, int len);
void VTippsMagnitude_32fc(const Complex32* src, float* dst, int len);
void VTippsAdd_32f(const float* src1, const float* src2, float* dst, int len);
// dst = src2 - src1 (the second minus the first).
void VTippsSub_32f(const float* src1, const float* src2, float* dst, int len);
// src2 where it is below (above) src1, else src1; a NaN in either gives src1.
void VTippsMinEvery_32f(const float* src1, const float* src2, float* dst, int len);
void VTippsMaxEvery_32f(const float* src1, const float* src2, float* dst, int len);
void VTippsZero_32f(float* dst, int len);
void VTippsSqr_32f(const float* src, float* dst, int len);
void VTippsSet_32f(float val, float* dst, int len);
void VTippsCopy_32f(const float* src, float* dst, int len);
void VTippsAddC_32f(const float* src, float val, float* dst, int len);
void VTippsCopy_32fc(const Complex32* src, Complex32* dst, int len);

}  // namespace kqarm
