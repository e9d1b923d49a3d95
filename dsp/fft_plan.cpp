#include "dsp/fft_internal.h"

#include "dsp/arithmetic.h"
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

RealPlan MakeRealPlan(int n) {
  RealPlan plan(ne10_fft_alloc_r2c_float32(n));
  ALWAYS_ASSERT("dsp_arm", plan != nullptr);
  return plan;
}

}  // namespace DSP::detail

namespace DSP::detail {

void ScaleComplex(float value, Cplx32f* data, int n) {
  float* scalars = reinterpret_cast<float*>(data);
  MulC_32f_I(value, scalars, n);
  MulC_32f_I(value, scalars + n, n);
}

}  // namespace DSP::detail
