// Whether the corrections of an image are ones a unit can have (cal_data.h),
// with the bounds every library applies (instrument/calibration/
// plausible_values.h).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "instrument/calibration/plausible_values.h"
#include "zr/core/calibration/cal_data.h"

namespace zr {

namespace {

using instrument::Erased;
using instrument::InRange;
using instrument::IsErased;

// The IF points the filter design reads; the points after them may hold
// anything.
template <int Steps>
bool IFTablesPlausible(const float (&magnitude)[kTempCount][Steps][kIFPoints],
                       const float (&phase)[kTempCount][Steps][kIFPoints],
                       const float (&gain)[kTempCount][Steps][kIFPoints]) {
  // Each value is tested for erased first: 0xFFFFFFFF as a float is a NaN, which the finite test
  // on the phase would reject.
  for (int t = 0; t < kTempCount; ++t) {
    for (int s = 0; s < Steps; ++s) {
      for (int k = 0; k < IFPointsUsed(s); ++k) {
        const float m = magnitude[t][s][k];
        const float p = phase[t][s][k];
        const float g = gain[t][s][k];
        if (!IsErased(m) &&
            !InRange(m, instrument::kMinMagnitudeRatio, instrument::kMaxMagnitudeRatio)) {
          return false;
        }
        if (!IsErased(p) && !std::isfinite(p)) return false;
        if (!IsErased(g) && !instrument::IsPlausibleDb(g)) return false;
      }
    }
  }
  return true;
}

// Without corrections the tables mean nothing, so the image passes before they are looked at. The
// temperatures get no exemption for erased values, unlike the correction tables. The IF tables are
// by far the largest and come last, so an earlier failure spares their scan.
template <typename Image>
bool Plausible(const Image& image) {
  if (!HasCorrections(reinterpret_cast<const uint8_t*>(&image))) return true;
  const bool temperatures =
      std::all_of(std::begin(image.calTemperatures), std::end(image.calTemperatures), [](float t) {
        return InRange(t, instrument::kMinTemperatureC, instrument::kMaxTemperatureC);
      });
  return temperatures && instrument::AllDbPlausible(image.lowFreqFlatness, Erased::Allow) &&
         instrument::AllDbPlausible(image.rfCorrection, Erased::Allow) &&
         instrument::AllDbPlausible(image.preselCorrection, Erased::Allow) &&
         IFTablesPlausible(image.ifMagnitude, image.ifPhase, image.ifGain);
}

}  // namespace
// Every result stays below kIFPoints (28), so a loop up to it remains inside one step's row.
// Negative steps count as low-frequency ones and give 23.
int IFPointsUsed(int step) {
  if (step < 4) return 23;  // the low-frequency steps calibrate fewer points
  if (step == 4) return 9;
  return 25;
}

bool HasPlausibleCorrections(const ZR80CalData& image) { return Plausible(image); }
bool HasPlausibleCorrections(const ZR90CalData& image) { return Plausible(image); }

// The flag decides the offsets and how far the tables reach: the ZR90 layout reads beyond 4 MiB,
// so it must never be applied to a ZR80 buffer. The pointer must be aligned for the image structs.
bool HasPlausibleCorrections(const uint8_t* image, bool isZR90) {
  return isZR90 ? Plausible(*reinterpret_cast<const ZR90CalData*>(image))
                : Plausible(*reinterpret_cast<const ZR80CalData*>(image));
}

}  // namespace zr
