#pragma once

// Outputs of the direct-form complex FIR filter with real taps, several at a
// time; internal to the library. Output m is the pair of sums
//   (Σ taps[j]·window_m[j] over even j, Σ over odd j),  j < floats,
// where window_m = window + m·stride (floats), taps holds each real tap twice
// (once per slot of the complex sample it scales) and window the interleaved
// samples oldest first: the real and imaginary parts of the filtered sample.
// floats is twice the tap count; the caller pads the taps with zeros to a
// multiple of kFirTapPadding, and each window must be readable (and finite)
// that far, and readable kFirWindowSlack floats further.
//
// The vector versions share each load among several outputs: per-output
// sums in the lanes, eight outputs at a time, with the window vectors sliding
// through registers where the stride divides a vector; at full rate the
// AVX-512 version puts the outputs in the lanes instead. Each output's sum
// runs in the same order whether it is computed in a group or alone, so a
// version's results do not depend on how a stream is cut into blocks. One
// version per instruction set; FirOutputs picks one per processor
// (detail/cpu.h). They round differently, within float rounding of one
// another; the versions are exposed for the tests.

#include <cstdint>

#include "dsp/types.h"

namespace DSP::detail {

// Floats the tap array is padded to a multiple of: one pair of the widest
// vectors' worth of complex samples (a whole number of vectors in every
// version, so no version needs a partial load).
constexpr int kFirTapPadding = 16;

// Floats past each padded window that a version may load without using
// them (whole aligned vectors, read ahead of the taps that need them).
constexpr int kFirWindowSlack = 64;

void FirOutputs(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                Cplx32f* out);

void FirOutputsGeneric(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                       Cplx32f* out);
#if defined(__x86_64__)
void FirOutputsAvx2(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                    Cplx32f* out);  // HasAvx2Fma()
void FirOutputsAvx512(const float* taps, int floats, const float* window, int64_t stride, int64_t count,
                      Cplx32f* out);  // HasAvx512()
#endif

}  // namespace DSP::detail
