#pragma once

// Square root, natural logarithm and exponential of sample arrays. dst may be
// src. Every member does nothing when a pointer is null or the length is below
// 1. The `_A11` forms compute exactly what the plain forms compute.

namespace DSP {

void Sqrt_32f(const float* src, float* dst, int len);
void Sqrt_32f_A11(const float* src, float* dst, int len);
void Sqrt_64f(const double* src, double* dst, int len);

// Natural logarithm. The single-precision forms are within 2 units in the last
// place of the exact result over the whole float range (subnormals included);
// 0 gives −inf, +inf gives +inf, negative and NaN inputs give NaN.
void Ln_32f(const float* src, float* dst, int len);
void Ln_32f_A11(const float* src, float* dst, int len);
void Ln_64f(const double* src, double* dst, int len);

// Base-10 logarithm, vectorised: within 2 units in the last place of the exact
// result over the whole double range (subnormals included); 0 gives −inf,
// +inf gives +inf, negative and NaN inputs give NaN.
void Log10_64f(const double* src, double* dst, int len);

void Exp_32f(const float* src, float* dst, int len);
void Exp_64f(const double* src, double* dst, int len);
void Exp_32f_I(float* buf, int len);

}  // namespace DSP
