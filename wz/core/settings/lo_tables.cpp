/*
 * Maps a frequency to a row of the model's tuning table. The lookups compare it with the rows'
 * upper edges alone, so rows must stay in ascending order and without gaps. A frequency on an edge
 * belongs to the row above. The row index serves as the band number, and several rows may share
 * one hardware band.
 */
#include "wz/core/settings/lo_tables.h"

#include <array>

namespace wz {
namespace {

constexpr double kMHz = 1e6;
// These must equal the device types that callers pass in; any other type gets the kLolut50C2
// table.
constexpr int32_t kTypeWZ50C = 2;
constexpr int32_t kTypeWZ50D = 3;

// In these tables the two frequencies after the band edges lie 140 MHz apart, except in the 160
// MHz rows, where they are equal. The last column is 1 exactly where the second is the higher.
constexpr std::array<LoBand, 5> kLolut50A = {{
    {0, 100e3, 1200 * kMHz, 2440 * kMHz, 2300 * kMHz, 0},
    {0, 1200 * kMHz, 1990 * kMHz, 2440 * kMHz, 2300 * kMHz, 0},
    {1, 1990 * kMHz, 3150 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
    {2, 3150 * kMHz, 4810 * kMHz, 2440 * kMHz, 2300 * kMHz, 0},
    {3, 4810 * kMHz, 6800 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
}};

// The 5590 to 5610 MHz row moves both frequencies up by 8 MHz but stays in hardware band 5, so it
// needs a row of its own.
constexpr std::array<LoBand, 10> kLolut50C1 = {{
    {0, 10e3, 16 * kMHz, 160 * kMHz, 160 * kMHz, 0},
    {1, 16 * kMHz, 1890 * kMHz, 2420 * kMHz, 2280 * kMHz, 0},
    {2, 1890 * kMHz, 2510 * kMHz, 1260 * kMHz, 1400 * kMHz, 1},
    {2, 2510 * kMHz, 3150 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
    {3, 3150 * kMHz, 4310 * kMHz, 2420 * kMHz, 2560 * kMHz, 1},
    {4, 4310 * kMHz, 5110 * kMHz, 2420 * kMHz, 2560 * kMHz, 1},
    {5, 5110 * kMHz, 5590 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
    {5, 5590 * kMHz, 5610 * kMHz, 1268 * kMHz, 1128 * kMHz, 0},
    {5, 5610 * kMHz, 5810 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
    {6, 5810 * kMHz, 6800 * kMHz, 1260 * kMHz, 1120 * kMHz, 0},
}};

// The last three rows differ only in their edges, yet each has its own index; merging them would
// renumber the bands GetBand50CD returns.
constexpr std::array<LoBand, 10> kLolut50C2 = {{
    {0, 10e3, 16 * kMHz, 160 * kMHz, 160 * kMHz, 0},
    {1, 16 * kMHz, 1890 * kMHz, 2420 * kMHz, 2560 * kMHz, 1},
    {2, 1890 * kMHz, 2510 * kMHz, 1220 * kMHz, 1360 * kMHz, 1},
    {2, 2510 * kMHz, 3150 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {3, 3150 * kMHz, 4210 * kMHz, 2420 * kMHz, 2280 * kMHz, 0},
    {4, 4210 * kMHz, 5110 * kMHz, 2420 * kMHz, 2560 * kMHz, 1},
    {5, 5110 * kMHz, 5510 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {6, 5510 * kMHz, 5610 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {6, 5610 * kMHz, 5810 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {6, 5810 * kMHz, 6800 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
}};

// The first row reaches 30 MHz, whereas a stream leaves band zero at kBandZeroTop50D, 20 MHz.
constexpr std::array<LoBand, 14> kLolut50D = {{
    {0, 10e3, 30 * kMHz, 160 * kMHz, 160 * kMHz, 0},
    {1, 30 * kMHz, 130 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {2, 130 * kMHz, 210 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {3, 210 * kMHz, 310 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {4, 310 * kMHz, 450 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {5, 450 * kMHz, 650 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {6, 650 * kMHz, 950 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {7, 950 * kMHz, 1350 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {8, 1350 * kMHz, 1810 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {9, 1810 * kMHz, 1950 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {10, 1950 * kMHz, 3010 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {11, 3010 * kMHz, 4210 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
    {12, 4210 * kMHz, 5590 * kMHz, 2380 * kMHz, 2240 * kMHz, 0},
    {13, 5590 * kMHz, 6750 * kMHz, 1220 * kMHz, 1080 * kMHz, 0},
}};

}  // namespace

std::span<const LoBand> LoTable50A() { return kLolut50A; }

std::span<const LoBand> LoTable50CD(int32_t deviceType, int32_t revision) {
  // The revision matters for the WZ50C alone. The spans refer to static tables, so they stay valid
  // after the call.
  if (deviceType == kTypeWZ50D) return kLolut50D;
  if (deviceType == kTypeWZ50C && revision == 1) return kLolut50C1;
  return kLolut50C2;
}

// Counts the upper edges at or below f: 1990 MHz gives 2. From 6800 MHz up the result is 5, one
// past the last row.
int32_t GetSoftwareBand50A(double f) {
  int32_t band = 0;
  for (const LoBand& entry : kLolut50A) {
    if (entry.stop <= f) ++band;
  }
  return band;
}

int32_t GetHardwareBand50A(double f) {
  const int32_t band = GetSoftwareBand50A(f);
  // Clamps that past-the-end band before indexing: 7 GHz gives software band 5, row 4 and hardware
  // band 3.
  const int32_t last = static_cast<int32_t>(kLolut50A.size()) - 1;
  return kLolut50A[static_cast<size_t>(band < last ? band : last)].hardwareBand;
}

// Returns the row index, not the hardware band: 2.6 GHz on a revision 1 WZ50C gives 3, though that
// row's hardware band is 2. At or above the last edge it returns the table size, so check before
// indexing.
int32_t GetBand50CD(int32_t deviceType, int32_t revision, double f) {
  const auto table = LoTable50CD(deviceType, revision);
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].stop > f) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(table.size());
}

}  // namespace wz
