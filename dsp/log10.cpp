#include "dsp/detail/kernel.h"
#include "dsp/detail/log10_double.h"
#include "dsp/elementary.h"

namespace DSP {
namespace {

DSP_FMA_KERNEL void Log10Loop(const double* src, double* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = detail::Log10Double(src[i]);
  }
}

}  // namespace

void Log10_64f(const double* src, double* dst, int len) {
  if (detail::Usable(len, src, dst)) {
    Log10Loop(src, dst, len);
  }
}

}  // namespace DSP
