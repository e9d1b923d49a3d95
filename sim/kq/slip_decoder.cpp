/*
 * Undoes the escaping byte by byte; escaped_ and partial_ carry an unfinished pair or frame over
 * to the next write.
 */
#include "sim/kq/slip_decoder.h"

namespace sim::kq {

bool SlipDecoder::Take(std::uint8_t byte) {
  if (escaped_) {
    escaped_ = false;
    if (byte == 0xDC) {
      partial_.bytes.push_back(0xC0);
    } else if (byte == 0xDD) {
      partial_.bytes.push_back(0xDB);
    } else {
      partial_.badEscape = true;
      partial_.bytes.push_back(byte);
    }
    return false;
  }
  if (byte == 0xDB) {
    escaped_ = true;
    return false;
  }
  // Two 0xC0 in a row complete an empty frame.
  if (byte == 0xC0) return true;
  partial_.bytes.push_back(byte);
  return false;
}

}  // namespace sim::kq
