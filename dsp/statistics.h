#pragma once

// Reductions (sum, extremes) and element-wise extremes of sample arrays.

#include "dsp/types.h"

namespace DSP {

// Sum stored in the element type, added in an order fixed by the length
// alone, so the result is the same on every machine and instruction set:
// Sum_64f and Sum_32fc accumulate in double in index order. Sum_32f adds 32
// interleaved partial sums side by side, each adding runs of 8 elements in
// float and carrying them in double: its error is at most 7 x 2^-24 times the
// sum of the elements' magnitudes plus the final rounding to float (for
// elements of one sign, 8 float roundings of the result). A length below 1
// stores 0; a null pointer does nothing.
void Sum_32f(const float* src, int len, float* sum);
void Sum_64f(const double* src, int len, double* sum);
void Sum_32fc(const Cplx32f* src, int len, Cplx32f* sum);

// Largest element (the first of equal ones). Nothing is written for a null
// pointer or a length below 1.
void Max_32f(const float* src, int len, float* max);

// Smallest element and the index of its first occurrence. Nothing is written
// for a null pointer or a length below 1.
void MinIndx_32f(const float* src, int len, float* min, int* index);

// Smaller / larger of a[i] and b[i]. dst may be a or b; nothing is done for a
// null pointer or a length below 1.
void MinEvery_32f(const float* a, const float* b, float* dst, int len);
void MinEvery_64f(const double* a, const double* b, double* dst, int len);
void MaxEvery_32f(const float* a, const float* b, float* dst, int len);
void MaxEvery_64f(const double* a, const double* b, double* dst, int len);

// One step of a first-order smoother and the extremes of its output, in one
// pass: acc = acc × (1 − weight) + src × weight as AddWeighted_64f_I, then
// min and max as MinEvery_64f and MaxEvery_64f of acc and themselves. The four
// arrays are distinct.
void AddWeightedMinMax_64f(const double* src, double weight, double* acc, double* min, double* max, int len);

// AddWeightedMinMax_64f of the power of complex values (re² + im² in double,
// as PowerSpectrum_32fc64f forms it), in the same pass: a spectrum's frame
// moves its video filter without writing its powers out and reading them
// back. Gives AddWeightedMinMax_64f's bits. The four arrays are distinct.
void PowerAddWeightedMinMax_32fc64f(const Cplx32f* src, double weight, double* acc, double* min, double* max,
                                    int len);

}  // namespace DSP
