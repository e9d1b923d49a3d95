#include "dsp/detail/cpu.h"
#include "dsp/detail/kernel.h"
#include "dsp/detail/log10_avx2.h"
#include "dsp/detail/log10_avx512.h"
#include "dsp/detail/log10_double.h"
#include "dsp/elementary.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void Log10Loop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = detail::Log10Double(src[i]);
  }
}

#if defined(__x86_64__)
// Blocks of 8, the rest through the loop above.
__attribute__((target("avx512f"))) void Log10Avx512Loop(const double* src, double* dst, int len) {
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    _mm512_storeu_pd(dst + i, detail::Log10Avx512(_mm512_loadu_pd(src + i)));
  }
  Log10Loop(src + i, dst + i, len - i);
}

// Blocks of 4; a block that holds any value Log10Avx2 does not take, and the
// last partial block, through the plain loop.
__attribute__((target("avx2,fma"))) void Log10Avx2Loop(const double* src, double* dst, int len) {
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m256d x = _mm256_loadu_pd(src + i);
    if (detail::AllNormalAvx2(x)) {
      _mm256_storeu_pd(dst + i, detail::Log10Avx2(x));
    } else {
      Log10Loop(src + i, dst + i, 4);
    }
  }
  Log10Loop(src + i, dst + i, len - i);
}
#endif

}  // namespace

#if defined(__x86_64__)
void detail::Log10_64fAvx2(const double* src, double* dst, int len) { Log10Avx2Loop(src, dst, len); }
#endif

void Log10_64f(const double* src, double* dst, int len) {
  if (!detail::Usable(len, src, dst)) return;
#if defined(__x86_64__)
  if (detail::HasAvx512()) {
    Log10Avx512Loop(src, dst, len);
    return;
  }
  if (detail::HasAvx2Fma()) {
    detail::Log10_64fAvx2(src, dst, len);
    return;
  }
#endif
  Log10Loop(src, dst, len);
}

}  // namespace DSP
