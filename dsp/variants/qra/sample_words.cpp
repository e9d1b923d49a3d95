#include "dsp/variants/qra/sample_words.h"

#include <cstring>

#include "dsp/detail/kernel.h"

namespace DSP {

namespace {

// Adding and subtracting 1.5 × 2^23 rounds a float of magnitude below 2^22 to
// an integer, ties to even, in the default rounding mode; a plain loop of it
// vectorises on every x86-64, unlike a call to nearbyint.
constexpr float kRoundingBias = 12582912.0f;

__attribute__((always_inline)) inline int32_t ToSample(float x, int32_t offset) {
  float v = x * 32768.0f;
  v = v == v ? v : 0.0f;  // NaN: no signal rather than a rail
  v = v < -32768.0f ? -32768.0f : v;
  v = v > 32767.0f ? 32767.0f : v;
  const int32_t rounded = static_cast<int32_t>((v + kRoundingBias) - kRoundingBias);
  int32_t sum = rounded + offset;
  sum = sum < -32768 ? -32768 : sum;
  return sum > 32767 ? 32767 : sum;
}

}  // namespace

DSP_HOT_KERNEL
void Convert_OffsetMask_32fc16sc(const Cplx32f* __restrict src, Cplx16s* __restrict dst,
                                 Cplx16s offset, uint32_t mask, int len) {
  if (!detail::Usable(len, src, dst)) {
    return;
  }
  for (int i = 0; i < len; ++i) {
    const uint32_t iPart = static_cast<uint16_t>(ToSample(src[i].re, offset.re));
    const uint32_t qPart = static_cast<uint16_t>(ToSample(src[i].im, offset.im));
    const uint32_t word = (qPart << 16 | iPart) & mask;
    std::memcpy(&dst[i], &word, sizeof word);
  }
}

}  // namespace DSP
