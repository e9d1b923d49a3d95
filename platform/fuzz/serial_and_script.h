#pragma once

// The input of a fuzz target that plays an analyzer on a scripted channel:
//   byte 0: n, the length of the unit's serial-number text (modulo a limit
//     of the target's);
//   the next n bytes: that text (it ends early at a NUL or with the input);
//   the rest: everything the unit sends back during one session.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform_fuzz {

struct SerialAndScript {
  std::string_view serial;
  std::span<const std::uint8_t> script;
};

// size must be at least 1.
inline SerialAndScript SplitSerialAndScript(const std::uint8_t* data, std::size_t size,
                                            std::size_t serialLengths) {
  const std::size_t serialBytes = std::min<std::size_t>(data[0] % serialLengths, size - 1);
  std::string_view serial(reinterpret_cast<const char*>(data + 1), serialBytes);
  serial = serial.substr(0, serial.find('\0'));
  const std::size_t scriptStart = 1 + serialBytes;
  return {serial, {data + scriptStart, size - scriptStart}};
}

}  // namespace platform_fuzz
