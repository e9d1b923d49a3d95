#pragma once

// SweepBinOffsets: the amplitude corrections of the lowest frequencies, which
// the unit's calibration does not cover, applied by the device to the first
// points of every sweep it returns. The sweep plan fills them for its bin
// grid: dB values to add for a dBm trace, linear factors to multiply for a
// linear one.
//
// Threading: the caller's thread only.

#include <cstddef>
#include <vector>

namespace yq {

struct SweepBinOffsets {
  std::vector<float> values;  // one per trace point from the first; empty: none
  bool add = true;            // add (dB); otherwise multiply (linear)

  void Clear() {
    values.clear();
    add = true;
  }

  // Applies the offsets to the first values.size() points of `trace` (which
  // has at least that many); nothing for a null trace.
  void ApplyTo(float* trace) const {
    if (trace == nullptr) return;
    for (size_t i = 0; i < values.size(); ++i) {
      trace[i] = add ? trace[i] + values[i] : trace[i] * values[i];
    }
  }
};

}  // namespace yq
