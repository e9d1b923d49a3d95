#pragma once

// The tracking-generator accessory's levelling (ALC) table for a stepped
// sweep: the sweep's points split into runs of equal attenuator setting,
// which the accessory applies point by point as it steps.

#include <array>

namespace instrument {

namespace tg {

constexpr int kAlcMaxRuns = 64;

struct AlcTable {
  int points = 0;
  int runs = 0;
  std::array<int, kAlcMaxRuns> length{};   // points per run; the last run counts one more
  std::array<int, kAlcMaxRuns> setting{};  // attenuator setting of each run
};

// Fills `table` for `count` points at start + p x step. choose(hz, previous)
// gives the setting of a point, `previous` being the setting of the point
// before (-1 for the first). A change of setting opens a new run while fewer
// than 64 exist; after that the last run takes every further point and ends
// with the setting of the final point. The accessory expects the last run's
// length one above its point count. count < 1 gives no run.
template <class Choose>
void BuildAlcTable(AlcTable& table, double start, double step, int count, Choose&& choose) {
  table.points = count;
  table.runs = 0;
  if (count < 1) return;
  int closed = 0;
  int previous = choose(start, -1);
  int runLength = 1;
  for (int p = 1; p < count; ++p) {
    const int setting = choose(start + p * step, previous);
    if (setting != previous && closed < kAlcMaxRuns - 1) {
      table.length[closed] = runLength;
      table.setting[closed] = previous;
      ++closed;
      runLength = 1;
    } else {
      ++runLength;
    }
    previous = setting;
  }
  table.length[closed] = runLength + 1;
  table.setting[closed] = previous;
  table.runs = closed + 1;
}

}  // namespace tg

}  // namespace instrument
