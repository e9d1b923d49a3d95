#pragma once

// The points of the broadband partial sweep. The unit is sent the start and
// stop in whole MHz (truncated) and a step code, and measures every multiple
// of the step from the one at or below the start to the one at or below the
// stop, one packet each: the engine reads that many packets and the
// controller lays the trace out on the same points.

namespace panel {

struct PartialSweepGrid {
  int startMHz = 0;  // as sent to the unit
  int stopMHz = 0;
  int stepMHz = 1;
  int firstMultiple = 0;  // of the step: point 0 lies at firstMultiple x step
  int points = 0;

  double FrequencyOf(int point) const { return (firstMultiple + point) * stepMHz * 1e6; }
};

// Step code 2: 2 MHz, 3: 5 MHz, any other: 1 MHz, as the unit reads it.
PartialSweepGrid MakePartialSweepGrid(double startHz, double stopHz, int stepCode);

}  // namespace panel
