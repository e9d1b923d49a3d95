#pragma once

// The outcome of one finished bulk transfer, as every transport of the USB
// device libraries reports it.

#include <cstdint>

namespace instrument {

struct XferResult {
  bool timedOut = true;     // failed, or not complete in time
  int32_t requested = 0;    // bytes asked for
  int32_t transferred = 0;  // bytes moved
  uint8_t* data = nullptr;  // the slot's receive buffer; null for commands

  // Good: complete, and every requested byte moved. A short transfer is not
  // good: its buffer ends in bytes the unit never sent.
  bool Good() const { return !timedOut && transferred == requested; }
};

}  // namespace instrument
