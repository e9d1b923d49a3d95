// Whether the corrections of a YQ70 image are ones a unit can have, with the
// bounds every library applies (instrument/calibration/plausible_values.h).
//
// Judged here are the values that reach results unguarded: the RF correction
// added to every point of a step, and the slot temperatures it is
// interpolated by. The IF and channel tables are judged where the IF filter
// is designed from them: values that make no filter give the pass-through
// filter and 0 dB (corrections.cpp).

#include <span>

#include "instrument/calibration/plausible_values.h"
#include "yq/core/calibration/yq70_cal_data.h"

namespace yq::cal {

bool HasPlausibleTables(const YQ70CalData& image) {
  // An erased slot temperature never matches a temperature (the slot search
  // passes it by); every other value is one the unit was measured at.
  const bool temperatures =
      instrument::AllWithin(std::span<const float>(image.slotTemperatures), instrument::kMinTemperatureC,
                            instrument::kMaxTemperatureC, instrument::Erased::Allow);
  // The lookup mixes whichever slots the temperature picks and skips no
  // erased value, so an erased correction is as damaged as a NaN.
  return temperatures && instrument::AllDbPlausible(image.rfCorrection);
}

}  // namespace yq::cal
