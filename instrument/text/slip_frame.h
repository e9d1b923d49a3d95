#pragma once

// SLIP framing (RFC 1055 escapes) of the one-letter command protocols: the
// kq analyzer's command channel, the panel program's link and the
// tracking-generator accessory. A frame is the command's bytes with 0xC0
// sent as 0xDB 0xDC and 0xDB as 0xDB 0xDD, then one 0xC0; no 0xC0 opens it,
// so an empty command is a lone 0xC0.

#include <cstddef>
#include <cstdint>

namespace instrument {

constexpr std::uint8_t kSlipEnd = 0xC0;
constexpr std::uint8_t kSlipEscape = 0xDB;
constexpr std::uint8_t kSlipEscapedEnd = 0xDC;
constexpr std::uint8_t kSlipEscapedEscape = 0xDD;

// The longest frame `size` command bytes can make: every byte escaped.
constexpr std::size_t SlipFrameCapacity(std::size_t size) { return 2 * size + 1; }

// Writes the frame of bytes[0..size) into frame, which holds at least
// SlipFrameCapacity(size) bytes; returns the frame's length.
std::size_t EncodeSlipFrame(const std::uint8_t* bytes, std::size_t size, std::uint8_t* frame);

}  // namespace instrument
