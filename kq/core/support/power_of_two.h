#pragma once

// Integer power-of-two arithmetic of the kq library: decimations, I/Q packet
// sizes, FFT lengths and the real-time sweep size.

namespace kq {

// n > 0 with a single bit set.
constexpr bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The index of the single set bit of n. A value that is not a power of two is
// our own mistake (callers test isPowerOfTwo first) and stops the process.
int log2(int n);

// The smallest power of two at least n; 1 for n of 1 or less.
int roundUpPowerTwo(int n);

// 2^n for n in 0..30; 0 for a negative n.
int mypow2(int n);

// floor(log2(n)): the index of the highest set bit; -1 for 0.
int mylog2(unsigned n);

// The real-time sweep length for at least n points: n rounded up so that, in
// base 2, at most 10 significant bits are followed by zeros (1000 stays 1000,
// 2049 becomes 2052).
int calculateBestRealTimeSweepSize(int n);

}  // namespace kq
