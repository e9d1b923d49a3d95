/*
 * Turns a range in Hz and a step code into whole-number grid points by integer division.
 */
#include "panel/core/partial_sweep_grid.h"

namespace panel {

PartialSweepGrid MakePartialSweepGrid(double startHz, double stopHz, int stepCode) {
  PartialSweepGrid grid;
  grid.startMHz = static_cast<int>(startHz * 1e-6);
  grid.stopMHz = static_cast<int>(stopHz * 1e-6);
  grid.stepMHz = stepCode == 2 ? 2 : (stepCode == 3 ? 5 : 1);
  grid.firstMultiple = grid.startMHz / grid.stepMHz;
  // Both ends count: 146 to 155 MHz in steps of 2 spans multiples 73 to 77, so 5 points.
  grid.points = grid.stopMHz / grid.stepMHz - grid.firstMultiple + 1;
  return grid;
}

}  // namespace panel
