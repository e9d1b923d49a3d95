#pragma once

// Whether the values a calibration image holds are ones a unit can have. A
// damaged flash, cache file or transfer (or an image whose checksum covers a
// damage it was written with) gives values spread over the whole float range:
// NaN, infinities, 1e38. Filters and lookups built from them give NaN or
// infinite results, or overflow the integer arithmetic of a plan, while every
// status says success. Each library checks the tables its lookups read with
// these bounds, and an image that fails counts as absent (its corrections are
// dropped with the library's warning).
//
// The bounds are far outside any real calibration and far inside what makes
// the lookups overflow, so they catch damage without judging a unit.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

namespace instrument {

// A level correction, flatness or gain: +-100 dB.
inline constexpr double kMaxCorrectionDb = 100.0;
// A linear magnitude ratio (IF response, amplitude scale): +-100 dB.
inline constexpr double kMinMagnitudeRatio = 1e-10;
inline constexpr double kMaxMagnitudeRatio = 1e10;
// A calibration temperature.
inline constexpr double kMinTemperatureC = -100.0;
inline constexpr double kMaxTemperatureC = 200.0;

// Never-programmed flash, which the lookups treat as "no correction".
inline bool IsErased(float value) { return std::bit_cast<std::uint32_t>(value) == 0xFFFFFFFFu; }
inline bool IsErased(double value) {
  return std::bit_cast<std::uint64_t>(value) == 0xFFFFFFFFFFFFFFFFull;
}

// False for NaN, as every comparison with it is.
inline bool InRange(double value, double low, double high) { return value >= low && value <= high; }

inline bool IsPlausibleDb(double value) { return InRange(value, -kMaxCorrectionDb, kMaxCorrectionDb); }

// Every value of a table is within [low, high]; erased values pass when the
// lookups skip them.
enum class Erased { Reject, Allow };
template <typename T>
bool AllWithin(std::span<const T> values, double low, double high, Erased erased = Erased::Reject) {
  return std::all_of(values.begin(), values.end(), [&](T v) {
    return (erased == Erased::Allow && IsErased(v)) || InRange(v, low, high);
  });
}

// A table of dB corrections of any shape (a plain array of float or double).
template <typename Table>
bool AllDbPlausible(const Table& table, Erased erased = Erased::Reject) {
  using T = std::remove_all_extents_t<Table>;
  const std::span<const T> values(reinterpret_cast<const T*>(&table), sizeof(table) / sizeof(T));
  return AllWithin(values, -kMaxCorrectionDb, kMaxCorrectionDb, erased);
}

}  // namespace instrument
