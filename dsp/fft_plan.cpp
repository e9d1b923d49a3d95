#include "dsp/fft_internal.h"

#include "dsp/detail/kernel.h"
#include "platform/assert/always_assert.h"

namespace DSP::detail {

int FftLength(int order) {
  ALWAYS_ASSERT("dsp_arm", order >= 0 && order <= 30);
  return 1 << order;
}

ComplexPlan MakeComplexPlan(int n) {
  ComplexPlan plan(ne10_fft_alloc_c2c_float32_neon(n));
  ALWAYS_ASSERT("dsp_arm", plan != nullptr);
  return plan;
}

void WorkPlan::Plan(int n, platform::fftw::Transform direction, bool inPlace) {
  ALWAYS_ASSERT("dsp_arm", transform_.Plan(n, direction, inPlace));
}

}  // namespace DSP::detail

namespace DSP::detail {

// The scaling passes after a transform would cost up to a fifth of a short
// FFT's time with baseline vectors; with the widest stores about a fifteenth.
DSP_STORE_BOUND_KERNEL void ScaleFloatsInPlace(float* data, int64_t count, float value) {
  for (int64_t i = 0; i < count; ++i) {
    data[i] *= value;
  }
}

void ScaleComplex(float value, Cplx32f* data, int n) {
  ScaleFloatsInPlace(reinterpret_cast<float*>(data), int64_t{2} * n, value);
}

}  // namespace DSP::detail
