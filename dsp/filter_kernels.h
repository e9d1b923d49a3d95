#pragma once

// Inner products of the direct-form FIR filters; internal to the library.
// They run once per output sample over the whole tap count, so they are the
// filters' hot path: several vector accumulators hide the add latency, and
// x86-64 gets an AVX2 build beside the baseline one.

#include "dsp/types.h"

namespace DSP::detail {

// Sums a[i] * b[i] over i < n separately for even and odd i. Over interleaved
// complex data with real taps duplicated into both slots, the two sums are the
// real and imaginary parts of the filter output.
void MultiplyAccumulatePairs_32f(const float* a, const float* b, int n, float* evenSum,
                                 float* oddSum);

// Sum of a[i] * b[i] over i < n.
float Dot_32f(const float* a, const float* b, int n);
double Dot_64f(const double* a, const double* b, int n);

}  // namespace DSP::detail
