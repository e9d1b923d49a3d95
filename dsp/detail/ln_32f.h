#pragma once

// The single-precision natural logarithm's versions, one per instruction set;
// Ln_32f picks one per processor (detail/cpu.h). Exposed so that the tests
// hold every version to the same bound and to each other. Each takes
// len >= 1 and valid pointers (dst may be src).

namespace DSP::detail {

void LnGeneric(const float* src, float* dst, int len);
#if defined(__x86_64__)
// Within 8e-5 absolute (or 2 units in the last place, where that is more);
// needs HasAvx2Fma().
void LnAvx2(const float* src, float* dst, int len);
void LnAvx512(const float* src, float* dst, int len);  // needs HasAvx512()
#endif

}  // namespace DSP::detail
