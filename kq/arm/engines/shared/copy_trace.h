#pragma once

// A finished single-precision trace handed to a caller's array in either
// precision, as the ARM build's sweep engines deliver it.

#include <algorithm>

#include "kq/arm/engines/shared/vt_ipps.h"

namespace kqarm {

inline void CopyTrace(const float* src, float* dst, int n) { VTippsCopy_32f(src, dst, n); }
inline void CopyTrace(const float* src, double* dst, int n) { std::copy_n(src, n, dst); }

}  // namespace kqarm
