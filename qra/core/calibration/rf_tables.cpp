#include "qra/core/calibration/rf_tables.h"

#include <initializer_list>
#include <iterator>

#include "qra/core/calibration/cal_images.h"

namespace qra {

namespace {

// Two evenly spaced segments; each value is index × step + start in double.
std::vector<double> TwoSegmentMap(int lowSteps, double lowStart, double lowStep, int steps,
                                  double highStart, double highStep) {
  std::vector<double> map(static_cast<size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    map[i] = i < lowSteps ? i * lowStep + lowStart : (i - lowSteps) * highStep + highStart;
  }
  return map;
}

constexpr double kStrongestScale = 0.9;
constexpr double kSecondScale = 0.7;
constexpr double kBaseScale = 0.5;

// Rows 0 and 1 share the first gain and attenuator at a higher scale; from
// row 2 on, each segment {first row, gain, attenuator of its first row}
// counts the attenuator up by one per row until the next segment.
struct Segment {
  int firstRow;
  int gain;
  int firstAtten;
};

std::vector<RFLevelConfig> Table(int topGain, int topAtten, std::initializer_list<Segment> segments) {
  std::vector<RFLevelConfig> rows(QRA50_RF_CONFIGS);
  rows[0] = {topGain, topAtten, kStrongestScale};
  rows[1] = {topGain, topAtten, kSecondScale};
  for (auto s = segments.begin(); s != segments.end(); ++s) {
    const int end = std::next(s) == segments.end() ? QRA50_RF_CONFIGS : std::next(s)->firstRow;
    for (int row = s->firstRow; row < end; ++row) {
      rows[row] = {s->gain, s->firstAtten + (row - s->firstRow), kBaseScale};
    }
  }
  return rows;
}

}  // namespace

std::vector<double> GetRFFreqMap50() { return TwoSegmentMap(21, 50e6, 10e6, QRA50_RF_STEPS, 260e6, 20e6); }

std::vector<double> GetRFFreqMap80() { return TwoSegmentMap(20, 10e6, 10e6, QRA80_RF_STEPS, 220e6, 20e6); }

// 80, 110, 180, 340, 700, 940, 1700, 2200, 2900, 3500, 4380 and 5000 MHz.
std::vector<int> GetNonInterpIndices50() { return {3, 6, 13, 25, 43, 55, 93, 118, 153, 183, 227, 258}; }

// The same twelve frequencies on the QRA80 map, then 6000, 8000 and 14000 MHz.
std::vector<int> GetNonInterpIndices80() {
  return {7, 10, 17, 26, 44, 56, 94, 119, 154, 184, 228, 259, 309, 409, 709};
}

std::vector<RFLevelConfig> GetRFLevelConfigs() { return Table(2, 0, {{2, 2, 0}, {14, 1, 1}, {25, 0, 1}}); }

std::vector<RFLevelConfig> GetRFLevelConfigsBand3() {
  return Table(3, 0, {{2, 3, 0}, {12, 2, 0}, {22, 1, 1}, {31, 0, 1}});
}

std::vector<RFLevelConfig> GetRFLevelConfigsBand0() {
  std::vector<RFLevelConfig> rows = Table(1, 2, {{2, 1, 2}, {16, 0, 4}, {28, 0, 15}});
  // The weakest rows keep the last attenuator and step the scale down by
  // about 1 dB each.
  constexpr double kWeakScales[] = {0.446, 0.397, 0.354, 0.315, 0.281, 0.251,
                                    0.223, 0.199, 0.177, 0.158, 0.141, 0.126};
  for (int i = 0; i < 12; ++i) {
    rows[28 + i] = {0, 15, kWeakScales[i]};
  }
  return rows;
}

}  // namespace qra
