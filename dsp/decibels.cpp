#include "dsp/decibels.h"

#include "dsp/detail/cpu.h"
#include "dsp/detail/kernel.h"
#include "dsp/detail/log10_avx2.h"
#include "dsp/detail/log10_avx512.h"
#include "dsp/detail/log10_double.h"
#include "dsp/detail/power_decibels.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void DecibelsLoop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = 10.0 * detail::Log10Double(src[i]);
  }
}

#if defined(__x86_64__)
// Blocks of 8, the rest through the loops above.
__attribute__((target("avx512f"))) void DecibelsAvx512(const double* src, double* dst, int len) {
  const __m512d ten = _mm512_set1_pd(10.0);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    _mm512_storeu_pd(dst + i, _mm512_mul_pd(ten, detail::Log10Avx512(_mm512_loadu_pd(src + i))));
  }
  DecibelsLoop(src + i, dst + i, len - i);
}

#endif

}  // namespace

#if defined(__x86_64__)
void detail::PowerToDecibels_64fAvx2(const double* src, double* dst, int len) {
  detail::ScaledLog10Avx2(src, dst, len, 10.0, DecibelsLoop);
}
#endif

void PowerToDecibels_64f(const double* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512()) {
    DecibelsAvx512(src, dst, len);
    return;
  }
  if (detail::HasAvx2Fma()) {
    detail::PowerToDecibels_64fAvx2(src, dst, len);
    return;
  }
#endif
  DecibelsLoop(src, dst, len);
}

// Beside the dispatch below, so that the two cannot part.
double detail::PowerDecibelsBound() {
#if defined(__x86_64__)
  if (!detail::HasAvx512() && detail::HasAvx2Fma()) return 1e-4;
#endif
  return 1e-6;
}

void PowerSpectrumToDecibels_32fc64f(const Cplx32f* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512()) {
    detail::PowerDecibelsAvx512(src, dst, len);
    return;
  }
  if (detail::HasAvx2Fma()) {
    detail::PowerDecibelsAvx2(src, dst, len);
    return;
  }
#endif
  detail::PowerDecibelsGeneric(src, dst, len);
}

}  // namespace DSP
