#include "kq/core/support/power_of_two.h"

#include <bit>

#include "platform/assert/always_assert.h"

namespace kq {

int log2(int n) {
  ALWAYS_ASSERT("kq_lib", isPowerOfTwo(n));
  return std::countr_zero(static_cast<unsigned>(n));
}

int roundUpPowerTwo(int n) {
  if (n <= 1) return 1;
  // Above 2^30 there is no int power of two left to round up to.
  ALWAYS_ASSERT("kq_lib", n <= (1 << 30));
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

int mypow2(int n) {
  if (n < 0) return 0;
  ALWAYS_ASSERT("kq_lib", n <= 30);
  return 1 << n;
}

int mylog2(unsigned n) { return n == 0 ? -1 : std::bit_width(n) - 1; }

int calculateBestRealTimeSweepSize(int n) {
  int doublings = 0;
  while (n > 1023) {
    n = (n + 1) / 2;  // an odd n rounds up, so the result never falls below n
    ++doublings;
  }
  return n << doublings;
}

}  // namespace kq
