#pragma once

// The lowest power a kq spectrum shows. A frame whose samples all quantise
// to 0 (a quiet input at the 16-bit converter) has no power at all, and its
// level in dB would be -inf: a minimum trace would report it as a level,
// and an average in dB would carry it into every run it joins. Powers below
// the floor read as the floor instead: 1e-30 of full scale (-300 dB), far
// below what any transform of non-zero 16-bit samples gives.
//
// Written once for both precisions of the library.

#include <algorithm>

namespace kq {

inline constexpr double kLowestPower = 1e-30;

// Raises the n powers (ratios to full scale) below the floor to it; NaN
// stays.
template <typename Value>
void RaiseToPowerFloor(Value* power, int n) {
  const Value floor = static_cast<Value>(kLowestPower);
  for (int i = 0; i < n; ++i) power[i] = std::max(power[i], floor);
}

}  // namespace kq
