#pragma once

// The block the unit's data stream comes in: every data transfer asks for a
// whole number of them, and an aux block fills one. The plans count a capture
// in blocks, the engines walk transfers block by block, the tests and
// benchmarks build their streams from them. One value each.
//
// 64-bit, so that a count of blocks times a block never overflows; where an
// int is wanted (a transfer length, a sample count of one transfer) the caller
// narrows explicitly.

#include <cstdint>

#include "instrument/transport/command_packets.h"

namespace zr {

// Bytes in one block of the unit's stream: the command packets' data block.
inline constexpr int64_t kUnitBlockBytes = instrument::kDataBlockBytes;

// Bytes of one complex sample: 16-bit I, then 16-bit Q.
inline constexpr int64_t kIQSampleBytes = 4;

// Complex samples in one I/Q block.
inline constexpr int64_t kUnitBlockSamples = kUnitBlockBytes / kIQSampleBytes;

// 16-bit levels in one block of the unit's own transform results.
inline constexpr int64_t kUnitBlockLevels = kUnitBlockBytes / 2;

// Blocks of the capture memory (DDR) of the units that have one: 2 GiB. The
// segmented I/Q captures share it out, the memory check walks all of it.
inline constexpr uint32_t kDDRBlocks = 0x40000;

}  // namespace zr
