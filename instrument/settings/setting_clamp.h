#pragma once

// The clamp every device library's setters apply: a value outside what the
// unit takes is stored at the nearest end and the setter reports that it
// changed it (each library in its own status), rather than refusing it.

#include <algorithm>

namespace instrument {

// Clamps value into lo..hi; true when it changed it.
template <typename T>
bool ClampSetting(T& value, T lo, T hi) {
  const T clamped = std::clamp(value, lo, hi);
  const bool changed = clamped != value;
  value = clamped;
  return changed;
}

}  // namespace instrument
