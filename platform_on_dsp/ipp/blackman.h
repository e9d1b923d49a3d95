#pragma once

// The textbook ("standard") Blackman window shared by the FIR designer and the
// window call.

#include <cmath>
#include <numbers>

namespace platform::ipp {

// Value i of an n-point window (n >= 2): 0 at both ends, 1 at the centre.
inline double BlackmanStd(int i, int n) {
  const double x = 2.0 * std::numbers::pi * i / (n - 1);
  return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
}

}  // namespace platform::ipp
