// Whether the corrections of an image are ones a unit can have (cal_data.h).
// The bounds are far outside any real calibration and far inside what makes
// the lookups overflow: a damaged flash, cache file or transfer gives values
// spread over the whole float range, which they catch at once.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "zr/core/calibration/cal_data.h"

namespace zrcal {
namespace {

constexpr float kMaxCorrectionDb = 100.0f;
// An IF magnitude ratio of +-100 dB.
constexpr float kMinMagnitudeRatio = 1e-10f;
constexpr float kMaxMagnitudeRatio = 1e10f;
constexpr float kMinTemperatureC = -100.0f;
constexpr float kMaxTemperatureC = 200.0f;

// Never-programmed flash: the lookups treat such a point as no correction.
bool IsErased(float value) { return std::bit_cast<uint32_t>(value) == 0xFFFFFFFFu; }

bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// Any table of floats, as one run of values.
template <typename Table>
bool AllDbWithinBounds(const Table& table) {
  const auto* values = reinterpret_cast<const float*>(&table);
  return std::all_of(values, values + sizeof(table) / sizeof(float), [](float v) {
    return IsErased(v) || InRange(v, -kMaxCorrectionDb, kMaxCorrectionDb);
  });
}

// The IF points the filter design reads; the points after them may hold
// anything.
template <int Steps>
bool IFTablesPlausible(const float (&magnitude)[kTempCount][Steps][kIFPoints],
                       const float (&phase)[kTempCount][Steps][kIFPoints],
                       const float (&gain)[kTempCount][Steps][kIFPoints]) {
  for (int t = 0; t < kTempCount; ++t) {
    for (int s = 0; s < Steps; ++s) {
      for (int k = 0; k < IFPointsUsed(s); ++k) {
        const float m = magnitude[t][s][k];
        const float p = phase[t][s][k];
        const float g = gain[t][s][k];
        if (!IsErased(m) && !InRange(m, kMinMagnitudeRatio, kMaxMagnitudeRatio)) return false;
        if (!IsErased(p) && !std::isfinite(p)) return false;
        if (!IsErased(g) && !InRange(g, -kMaxCorrectionDb, kMaxCorrectionDb)) return false;
      }
    }
  }
  return true;
}

template <typename Image>
bool Plausible(const Image& image) {
  if (!HasCorrections(reinterpret_cast<const uint8_t*>(&image))) return true;
  const bool temperatures =
      std::all_of(std::begin(image.calTemperatures), std::end(image.calTemperatures),
                  [](float t) { return InRange(t, kMinTemperatureC, kMaxTemperatureC); });
  return temperatures && AllDbWithinBounds(image.lowFreqFlatness) &&
         AllDbWithinBounds(image.rfCorrection) && AllDbWithinBounds(image.preselCorrection) &&
         IFTablesPlausible(image.ifMagnitude, image.ifPhase, image.ifGain);
}

}  // namespace

int IFPointsUsed(int step) {
  if (step < 4) return 23;  // the low-frequency steps calibrate fewer points
  if (step == 4) return 9;
  return 25;
}

bool HasPlausibleCorrections(const ZR80CalData& image) { return Plausible(image); }
bool HasPlausibleCorrections(const ZR90CalData& image) { return Plausible(image); }

bool HasPlausibleCorrections(const uint8_t* image, bool isZR90) {
  return isZR90 ? Plausible(*reinterpret_cast<const ZR90CalData*>(image))
                : Plausible(*reinterpret_cast<const ZR80CalData*>(image));
}

}  // namespace zrcal
