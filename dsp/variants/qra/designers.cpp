#include "dsp/variants/qra/designers.h"

#include <algorithm>

#include "dsp/fir_sinc.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"

namespace DSP {

void GetLowpassFIRTaps_64fc(Cplx64f* taps, int len, float cutoff, WinType winType,
                            bool normalize) {
  ALWAYS_ASSERT("dsp_qra_design", cutoff < 0.5);
  ALWAYS_ASSERT("dsp_qra_design", len >= 1);
  if (!taps) {
    return;
  }
  Vector<double> real;
  real.resize(len);
  DesignWindowedSinc_64f(real.mem, len, cutoff, winType, normalize);
  for (int k = 0; k < len; ++k) {
    taps[k] = {real.mem[k], 0.0};
  }
}

void FFTShift(const Cplx64f* src, Cplx64f* dst, int n) {
  if (!src || !dst || n < 1) {
    return;
  }
  // A rotation left by ⌈n/2⌉ places: the element at index n/2 (rounded up)
  // becomes the first. Rotating in place covers src == dst.
  if (src != dst) {
    std::copy(src, src + n, dst);
  }
  std::rotate(dst, dst + (n + 1) / 2, dst + n);
}

void IFFTShift(const Cplx64f* src, Cplx64f* dst, int n) {
  if (!src || !dst || n < 1) {
    return;
  }
  if (src != dst) {
    std::copy(src, src + n, dst);
  }
  std::rotate(dst, dst + n / 2, dst + n);
}

}  // namespace DSP
