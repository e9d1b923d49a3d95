/*
 * Small stateless helpers for parity, powers of two, base-2 logarithms, rounding and multiples.
 */
#include "dsp/scalar.h"

#include <bit>
#include <cmath>

#include "platform/assert/always_assert.h"

namespace DSP {

int IsOdd(int n) { return n & 1; }

int IntPow2(int n) {
  if (n < 0) {
    return 0;
  }
  // The remainder keeps the shift below the type's width, where it is defined: 32 gives 1 again,
  // and 31 gives the most negative int.
  return static_cast<int>(uint32_t{1} << (n % 32));
}

// n & (n - 1) clears the lowest set bit, so 8 leaves 0 but 12 leaves 8.
bool IsPowerOf2(int n) { return n > 0 && (n & (n - 1)) == 0; }

int IntLogBase2(int n) {
  ALWAYS_ASSERT("dsp", IsPowerOf2(n));
  return std::countr_zero(static_cast<unsigned>(n));
}

double Log2(double x) { return std::log10(x) / 0.301029995663; }

int RoundUpPowerTwo(int n) {
  if (n <= 1) {
    return 1;
  }
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }

int64_t RoundToInt64(double x) { return static_cast<int64_t>(std::floor(x + 0.5)); }

int RoundToClosestMultiple(int v, int m) {
  if (m == 0) {
    return 0;
  }
  const int r = v % m;
  // Comparing r with m - r avoids doubling r, which could overflow. For m = 5, 7 goes to 5 and 8
  // to 10.
  return r >= m - r ? v - r + m : v - r;
}

double RoundToClosestMultiple(double v, double m) {
  const double r = std::fmod(v, m);
  return r >= m / 2 ? v - r + m : v - r;
}

double NextMultipleOf(double a, double step, double match) {
  const double r = std::fmod(a, step);
  return r == match ? a : a - r + step;
}

void InitIpps() {}

bool AVX2Supported() { return false; }

}  // namespace DSP
