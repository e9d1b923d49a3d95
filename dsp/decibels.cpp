#include "dsp/decibels.h"

#include "dsp/detail/kernel.h"
#include "dsp/detail/log10_double.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void DecibelsLoop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = 10.0 * detail::Log10Double(src[i]);
  }
}

DSP_FMA_KERNEL void PowerDecibelsLoop(const Cplx32f* __restrict src, double* __restrict dst, int len) {
  for (int i = 0; i < len; ++i) {
    const double re = src[i].re;
    const double im = src[i].im;
    dst[i] = 10.0 * detail::Log10Double(re * re + im * im);
  }
}

}  // namespace

void PowerToDecibels_64f(const double* src, double* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    DecibelsLoop(src, dst, len);
  }
}

void PowerSpectrumToDecibels_32fc64f(const Cplx32f* src, double* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    PowerDecibelsLoop(src, dst, len);
  }
}

}  // namespace DSP
