#pragma once

// Preselector filter choice for the ZR80/ZR90 low band (up to 645 MHz), and the
// process-wide manual filter override that the admin interface sets. The
// override applies to every device of the process.

#include <cstdint>
#include <list>

namespace zr {

// The part of a sweep LO step that one preselector filter serves, in 32nds of
// the step's bins.
struct PreselStep {
  int32_t step;
  int32_t filter;  // 0..10
  int32_t start;
  int32_t end;
};

// Filter for a frequency (Hz) at LO step `step`: 0 above 645 MHz (no
// preselector there, whatever the override), the forced filter while the
// override is on, else the filter whose band holds the frequency.
int GetBestPreselectorFilter(double freqHz, int step);

// The filters that cover LO step `step` (steps 0..16; empty beyond), each
// forced to the manual filter while the override is on.
std::list<PreselStep> GetPreselSteps(int step);

// Forces filter 0..10 for every device; other values change nothing and
// give false.
bool SetPreselectorFilter(int filter);
// Returns to the automatic choice.
void SetAutoPreselector();

}  // namespace zr
