#pragma once

// The steps of an I/Q sweep list and the rules for setting them, as the zr
// and yq families take them: each library's settings record holds a vector
// of these, and its setters report the outcome in its own status.

#include <cstdint>
#include <vector>

namespace instrument {

struct IQSweepListStep {
  static constexpr int kAutoAtten = -1;

  double frequency = 1e9;  // Hz
  int atten = kAutoAtten;  // kAutoAtten, or 0..6
  double refLevel = -20.0;  // dBm, used while the attenuation is automatic
  uint32_t sampleCount = 1000000;
};

// False, the list unchanged, when `count` is outside 1..maxCount.
bool ResizeIQSweepList(std::vector<IQSweepListStep>& steps, int count, int maxCount);
// The step at `index`, or null when the list has none there.
IQSweepListStep* IQSweepListStepAt(std::vector<IQSweepListStep>& steps, int index);
// Stores the reference level (clamped into -100..20 dBm) and makes the
// attenuation automatic again; true when the level was clamped.
bool SetIQSweepListRef(IQSweepListStep& step, double refLevel);
// Stores the attenuation (clamped into kAutoAtten..6); true when clamped.
bool SetIQSweepListAtten(IQSweepListStep& step, int atten);

}  // namespace instrument
