/*
 * Thins or zero-stuffs sample blocks by an integer factor. The public functions forward to one
 * template per direction, and both check their arguments before writing anything. Decimation
 * advances the caller's phase so that the next block continues the same grid, so blocks of a
 * stream must be passed in order with the same phase variable.
 */
#include "dsp/resample.h"

#include <climits>
#include <cstdint>

#include "dsp/detail/kernel.h"

namespace DSP {
namespace {

// A phase outside the group would index before the block or divide by a
// factor below 1; such a call is refused whole.
bool PhaseInRange(int phase, int factor) { return phase >= 0 && phase < factor; }

template <typename T>
void Decimate(const T* src, int srcLen, T* dst, int* dstLen, int factor, int* phase) {
  if (!detail::Usable(srcLen, src, dst, dstLen, phase) || !PhaseInRange(*phase, factor)) {
    return;
  }
  // The next phase is derived from this starting value: with 10 samples, factor 4 and phase 1,
  // indices 1, 5 and 9 are kept, and (1 + 4 - 2) % 4 = 3 matches index 13 of the stream.
  const int first = *phase;
  int kept = 0;
  // The 64-bit index cannot overflow when a large factor is added near the end. Writes never run
  // ahead of reads, which is what permits dst == src.
  for (int64_t i = first; i < srcLen; i += factor) {
    dst[kept++] = src[i];
  }
  *dstLen = kept;
  *phase = static_cast<int>((int64_t{first} + factor - srcLen % factor) % factor);
}

template <typename T>
void Interpolate(const T* src, int srcLen, T* dst, int* dstLen, int factor, int* phase) {
  if (!detail::Usable(srcLen, src, dst, dstLen, phase) || !PhaseInRange(*phase, factor)) {
    return;
  }
  // Widened before multiplying, so that the limit test sees the true product.
  const int64_t outLen = int64_t{srcLen} * factor;
  if (outLen > INT_MAX) {
    return;
  }
  const int position = *phase;
  for (int64_t i = 0; i < srcLen; ++i) {
    T* group = dst + i * factor;
    for (int k = 0; k < factor; ++k) {
      group[k] = T{};
    }
    group[position] = src[i];
  }
  *dstLen = static_cast<int>(outLen);
}

}  // namespace

void SampleDown_32f(const float* src, int srcLen, float* dst, int* dstLen, int factor,
                    int* phase) {
  Decimate(src, srcLen, dst, dstLen, factor, phase);
}

void SampleDown_32fc(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen, int factor,
                     int* phase) {
  Decimate(src, srcLen, dst, dstLen, factor, phase);
}

void SampleDown_64fc(const Cplx64f* src, int srcLen, Cplx64f* dst, int* dstLen, int factor,
                     int* phase) {
  Decimate(src, srcLen, dst, dstLen, factor, phase);
}

void SampleUp_32f(const float* src, int srcLen, float* dst, int* dstLen, int factor, int* phase) {
  Interpolate(src, srcLen, dst, dstLen, factor, phase);
}

void SampleUp_32fc(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen, int factor,
                   int* phase) {
  Interpolate(src, srcLen, dst, dstLen, factor, phase);
}

}  // namespace DSP
