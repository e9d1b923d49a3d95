#pragma once

// The shared plausibility rule (instrument/calibration/plausible_values.h)
// over a model's parsed tables: a std::array of numbers, or of std::arrays of
// them, checked as one flat run of values.

#include <cmath>
#include <span>
#include <type_traits>

#include "instrument/calibration/plausible_values.h"

namespace kq {

template <typename Scalar, typename Table>
std::span<const Scalar> TableValues(const Table& table) {
  static_assert(std::is_trivially_copyable_v<Table> && sizeof(Table) % sizeof(Scalar) == 0);
  return {reinterpret_cast<const Scalar*>(&table), sizeof(Table) / sizeof(Scalar)};
}

// Every entry a dB correction within the shared bound.
template <typename Scalar, typename Table>
bool AllDbPlausible(const Table& table) {
  return instrument::AllWithin(TableValues<Scalar>(table), -instrument::kMaxCorrectionDb,
                               instrument::kMaxCorrectionDb);
}

// Every entry a linear ratio within the shared bound.
template <typename Scalar, typename Table>
bool AllRatiosPlausible(const Table& table) {
  return instrument::AllWithin(TableValues<Scalar>(table), instrument::kMinMagnitudeRatio,
                               instrument::kMaxMagnitudeRatio);
}

// A block's temperature: erased (the lookups leave the block out) or one a
// calibration can have been made at.
inline bool TemperaturePlausible(double t) {
  return !std::isfinite(t) || instrument::InRange(t, instrument::kMinTemperatureC, instrument::kMaxTemperatureC);
}

}  // namespace kq
