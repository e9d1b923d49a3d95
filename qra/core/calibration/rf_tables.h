#pragma once

// The fixed tables the calibration images are measured against: the RF step
// frequencies of each model, the band edges across which nothing is
// interpolated, and the level configurations (gain stage, attenuator index,
// base digital scale) whose output levels the images record.

#include <cstdint>
#include <vector>

namespace qra {

struct RFLevelConfig {
  int32_t gain;   // gain stage 0 … 3
  int32_t atten;  // attenuator index 0 … 15
  double scale;   // base digital scale
};
static_assert(sizeof(RFLevelConfig) == 16);

// Step frequencies in Hz. QRA50: 50 … 250 MHz by 10 MHz, then 260 … 6000 MHz
// by 20 MHz (309 steps). QRA80: 10 … 200 MHz by 10 MHz, then 220 … 20000 MHz
// by 20 MHz (1010 steps).
std::vector<double> GetRFFreqMap50();
std::vector<double> GetRFFreqMap80();

// Steps whose interval to the next step crosses a band edge of the hardware:
// values there are never interpolated from the two steps.
std::vector<int> GetNonInterpIndices50();
std::vector<int> GetNonInterpIndices80();

// The 40 level configurations, row 0 the strongest: the base table (every
// QRA50 frequency; QRA80 bands 1 and 2), the QRA80 band 3 table (above
// 6000 MHz) and the QRA80 band 0 table (at or below 17.5 MHz).
std::vector<RFLevelConfig> GetRFLevelConfigs();
std::vector<RFLevelConfig> GetRFLevelConfigsBand3();
std::vector<RFLevelConfig> GetRFLevelConfigsBand0();

}  // namespace qra
