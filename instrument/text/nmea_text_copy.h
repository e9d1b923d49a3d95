#pragma once

// Hands a GPS reader's last NMEA text to a caller's buffer, as every GPS
// query export does: with *length >= 1, as much of the text as fits in
// *length - 1 bytes, terminated, and *length becomes the bytes written with
// the terminator; without a buffer, a length or room for the terminator,
// nothing is written.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace instrument {

inline void CopyNmeaText(std::string_view text, char* out, int* length) {
  if (out == nullptr || length == nullptr || *length < 1) return;
  const size_t copied = std::min(static_cast<size_t>(*length - 1), text.size());
  std::memcpy(out, text.data(), copied);
  out[copied] = '\0';
  *length = static_cast<int>(copied + 1);
}

}  // namespace instrument
