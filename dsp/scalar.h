#pragma once

// Integer, logarithm and rounding helpers, and the platform probes. All pure.

#include <cstdint>

namespace DSP {

// n & 1.
int IsOdd(int n);

// 1 << (n mod 32) as a 32-bit pattern; 0 for negative n.
int IntPow2(int n);

// True for 1, 2, 4, ...; false for 0 and negative n.
bool IsPowerOf2(int n);

// log2 of a power of two; any other n stops with an assertion.
int IntLogBase2(int n);

// Base-2 logarithm, formed as log10(x) / log10(2).
double Log2(double x);

// Smallest power of two not below n; 1 for every n <= 1. Inputs above 2^30
// have no answer in an int.
int RoundUpPowerTwo(int n);

// Nearest integer with halves going towards plus infinity: -2.5 gives -2.
int RoundToInt(double x);
int64_t RoundToInt64(double x);

// Nearest multiple of m, ties going up, for non-negative v. A negative v goes to
// the multiple on the zero side (its remainder is not positive). m = 0 gives 0.
int RoundToClosestMultiple(int v, int m);
double RoundToClosestMultiple(double v, double m);

// a itself when fmod(a, step) equals match, else the next multiple of step
// above a.
double NextMultipleOf(double a, double step, double match);

// The device libraries call these when they open a unit. No vector library
// needs initialising, and the kernels pick their instruction set themselves,
// so callers are told not to take an AVX2-only path of their own.
void InitIpps();
bool AVX2Supported();

}  // namespace DSP
