/*
 * Computes square roots, logarithms and exponentials of sample arrays, element by element. Most
 * forms pass a small callable to the shared Unary template; the single-precision logarithm instead
 * chooses a kernel on each call from the processor's features. The file keeps no state between
 * calls.
 */
#include "dsp/elementary.h"

#include <cmath>

#include "dsp/detail/cpu.h"
#include "dsp/detail/elementwise.h"
#include "dsp/detail/ln_32f.h"

namespace DSP {
namespace {

using detail::Unary;

// The widest hand-written version the processor runs; the plain loop elsewhere.
void Ln(const float* src, float* dst, int len) {
  // Tested before the dispatch, so no kernel sees arguments that Usable rejects.
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  // Widest first: with the tests swapped, a processor having both sets would stop at AVX2.
  if (detail::HasAvx512()) return detail::LnAvx512(src, dst, len);
  if (detail::HasAvx2Fma()) return detail::LnAvx2(src, dst, len);
#endif
  detail::LnGeneric(src, dst, len);
}

// auto keeps the argument's type, so a float takes the float overload instead of widening to
// double.
constexpr auto kSqrt = [](auto x) { return std::sqrt(x); };
constexpr auto kExp = [](auto x) { return std::exp(x); };

}  // namespace

void Sqrt_32f(const float* src, float* dst, int len) { Unary(src, dst, len, kSqrt); }
void Sqrt_32f_A11(const float* src, float* dst, int len) { Unary(src, dst, len, kSqrt); }
void Sqrt_64f(const double* src, double* dst, int len) { Unary(src, dst, len, kSqrt); }

void Ln_32f(const float* src, float* dst, int len) { Ln(src, dst, len); }
void Ln_32f_A11(const float* src, float* dst, int len) { Ln(src, dst, len); }
void Ln_64f(const double* src, double* dst, int len) {
  Unary(src, dst, len, [](double x) { return std::log(x); });
}

void Exp_32f(const float* src, float* dst, int len) { Unary(src, dst, len, kExp); }
void Exp_64f(const double* src, double* dst, int len) { Unary(src, dst, len, kExp); }
void Exp_32f_I(float* buf, int len) { Unary(buf, buf, len, kExp); }

}  // namespace DSP
