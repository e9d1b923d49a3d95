/*
 * Turns a command into one SLIP frame, escaping marker bytes: 01 C0 becomes 01 DB DC C0, length 4.
 */
#include "instrument/text/slip_frame.h"

namespace instrument {

std::size_t EncodeSlipFrame(const std::uint8_t* bytes, std::size_t size, std::uint8_t* frame) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == kSlipEnd) {
      frame[length++] = kSlipEscape;
      frame[length++] = kSlipEscapedEnd;
    } else if (byte == kSlipEscape) {
      frame[length++] = kSlipEscape;
      frame[length++] = kSlipEscapedEscape;
    } else {
      frame[length++] = byte;
    }
  }
  // Written for an empty command too, so the returned length is at least 1.
  frame[length++] = kSlipEnd;
  return length;
}

}  // namespace instrument
