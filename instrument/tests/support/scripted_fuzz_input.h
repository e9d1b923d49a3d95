#pragma once

// The opening of a fuzz target that plays an analyzer on a scripted channel
// (the input: platform/fuzz/serial_and_script.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "instrument/base/clock_test_hooks.h"
#include "platform/fuzz/serial_and_script.h"

namespace instrument_test {

// A target's scripted unit: attaches the analyzer with serial text `serial`
// whose command channel delivers `script`.
using AttachScriptedUnit = void (*)(std::string_view serial, std::span<const std::uint8_t> script);

// Puts the library on the fake clock, once for the process (a session's
// pauses and timeouts then take no time), and attaches the unit that the
// input describes; false for an empty input, which describes none.
inline bool AttachScriptedInput(const std::uint8_t* data, std::size_t size, std::size_t serialLengths,
                                AttachScriptedUnit attach) {
  static const bool fakeClock = [] {
    instrument::UseFakeClockForTesting(1700000000ull * 1000000000ull, 0);
    return true;
  }();
  static_cast<void>(fakeClock);
  if (size == 0) return false;
  const platform_fuzz::SerialAndScript input = platform_fuzz::SplitSerialAndScript(data, size, serialLengths);
  attach(input.serial, input.script);
  return true;
}

}  // namespace instrument_test
