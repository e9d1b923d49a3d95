#pragma once

// Position of a frequency on a calibration table's grid.

#include <algorithm>
#include <cmath>

namespace kq {

struct GridPosition {
  int index;        // first of the two entries interpolated
  double fraction;  // weight of the second; not limited, so that a frequency
                    // past either end extrapolates from the last two entries
};

// x in grid units; the index limited to [0, lastPair] so that index + 1 is
// always in the table. Limited as a double first: a far-off x never reaches
// an int conversion out of range.
inline GridPosition GridPositionOf(double x, int lastPair) {
  const int index = static_cast<int>(std::clamp(std::floor(x), 0.0, double(lastPair)));
  return {index, x - index};
}

}  // namespace kq
