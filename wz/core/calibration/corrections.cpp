/*
 * Holds the arithmetic shared by the model classes: choosing the temperature pair, interpolating
 * the tuning word, converting dB and screening image values. SelectTemperaturePair leaves an index
 * and a fraction behind, and GetWZ50DTempTuningValue reads them, so its result belongs to the
 * temperature selected last.
 */
#include "wz/core/calibration/corrections.h"

#include <cmath>

#include "instrument/calibration/plausible_values.h"

namespace wz {

uint16_t Corrections::GetWZ50DTempTuningValue() const {
  // Stops at 10, so that i + 1 is at most 11, the last offset.
  const int i = tempIndex_ < kTuningOffsets - 1 ? tempIndex_ : kTuningOffsets - 2;
  const double f = tempFraction_;
  // The cast drops the fraction: offsets 10 and 21 at f = 0.5 give 15.5, so 15 is added.
  const int offset = static_cast<int>(f * tempTuningOffsets_[static_cast<size_t>(i + 1)] +
                                      (1.0 - f) * tempTuningOffsets_[static_cast<size_t>(i)]);
  return static_cast<uint16_t>(baseTuningWord_ + offset);
}

void Corrections::SelectTemperaturePair(double temperature, const float* temps, int pairs, int top) {
  temperature_ = temperature;
  tempIndex_ = 0;
  tempFraction_ = 0.0f;
  // A temperature below temps[0] matches neither this test nor the loop and keeps the 0 and 0.0
  // set above.
  if (temperature >= temps[pairs]) {
    tempIndex_ = top;
    tempFraction_ = 1.0f;
    return;
  }
  for (int k = 0; k < pairs; ++k) {
    if (temps[k] <= temperature && temperature < temps[k + 1]) {
      tempIndex_ = k;
      tempFraction_ = static_cast<float>((temperature - temps[k]) / (temps[k + 1] - temps[k]));
      return;
    }
  }
}

void Corrections::ToLinear(double* values, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] = std::pow(10.0, values[i] * 0.05);
}

bool Corrections::TablesPlausible(const std::vector<std::span<const float>>& dbTables,
                                  std::span<const float> temperatures) {
  for (std::span<const float> table : dbTables) {
    if (!instrument::AllWithin(table, -instrument::kMaxCorrectionDb, instrument::kMaxCorrectionDb)) return false;
  }
  return instrument::AllWithin(temperatures, instrument::kMinTemperatureC, instrument::kMaxTemperatureC);
}

void Corrections::TakeImageOscRatio(double ratio) {
  if (IsPlausibleOscRatio(ratio)) {
    oscRatio_ = ratio;
    return;
  }
  oscRatio_ = 1.0;
  discardedDamage_ = true;
}

}  // namespace wz
