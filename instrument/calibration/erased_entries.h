#pragma once

// Entries of a calibration block that the factory never programmed. Erased
// EEPROM or flash reads as all ones, which as a float or a double is NaN, and
// a damaged image can hold other non-finite numbers. Left as they are, they
// would turn every level computed from them into NaN.
//
// The block's tables are measured at a series of temperatures and read
// against a reference block. An unusable entry of one block takes the
// reference block's entry at the same place, so that this block brings no
// temperature change there. Where the reference block lacks the entry too,
// the place was never calibrated: every block takes the table's neutral value
// (0 dB, a ratio of 1.0), so that the entry brings no correction at all.
// Intact entries are never touched.
//
// The kq library and the panel program read the same block files.

#include <cmath>
#include <type_traits>

namespace instrument {

template <typename T>
bool IsErasedEntry(const T& entry) {
  if constexpr (std::is_floating_point_v<T>) {
    return !std::isfinite(entry);
  } else {
    return entry.Erased();  // a record judges itself by its value field
  }
}

// entry(t) is the entry of block t (0 .. blocks - 1) at one place of a table.
template <typename T, typename EntryOfBlock>
void FillErasedEntry(int blocks, int referenceBlock, const T& neutral, EntryOfBlock&& entry) {
  const T reference = entry(referenceBlock);
  const bool uncalibrated = IsErasedEntry(reference);
  for (int t = 0; t < blocks; ++t) {
    T& value = entry(t);
    if (uncalibrated) {
      value = neutral;
    } else if (IsErasedEntry(value)) {
      value = reference;
    }
  }
}

}  // namespace instrument
