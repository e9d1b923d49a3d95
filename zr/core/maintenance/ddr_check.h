#pragma once

// The capture memory (DDR) check of the units that capture I/Q segments into
// on-board memory (ZR80B, ZR90B). The unit's DDR debug mode fills the memory
// with a counting pattern on a capture request; the host reads every 8192-byte
// block back, 32 blocks per transfer, and compares, then repeats with the
// complementary pattern. Word g of the memory (counted from its start) holds
// 0 for g < 2, else g - 1, in the first pass and the complement in the second.
//
// Runs on the caller's thread on slot 0 of the transport, while no engine
// runs; a whole check moves 4 GiB. It switches the process-wide DDR debug mode
// on (EnableDDRDebugMode, command_list.h) and leaves it on: the caller
// switches it off, whatever the result.

#include <cstdint>

#include "zr/core/model/blocks.h"
#include "zr/core/zr_api.h"

namespace zr {

class DeviceInterface;

inline constexpr uint32_t kDDRBlocksPerRead = 32;

// Checks the first `blocks` blocks (a multiple of kDDRBlocksPerRead). 0 when
// both passes ran to the end, with ok true only when every word matched; -6
// when a transfer failed, at once (ok then tells the words compared so far).
// A memory fault is not a failure of the call: it only clears ok.
ZrStatus CheckDDRMemory(DeviceInterface& transport, uint32_t blocks, ZrBool& ok);

}  // namespace zr
