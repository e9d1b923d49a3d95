#pragma once

// What a simulated zr unit returns for the segments of a full-band capture:
// a pattern that names where every sample came from, so that a host's
// ordering, placement and conversion of the steps can be checked sample by
// sample. Sample n of the capture (counted over its segments of 2048 samples
// from segment 0 on) holds I = the capture's number (the initiates of the
// capture since the unit started its run program, the first being 1) and
// Q = n, both as 16-bit integers that wrap.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim::zr {

inline constexpr std::size_t kFullBandSegmentSamples = 2048;

// Writes segment `segment` of capture `capture` into one 8192-byte block.
void RenderFullBandSegment(std::uint32_t capture, std::uint8_t segment,
                           std::span<std::uint8_t, 4 * kFullBandSegmentSamples> block);

}  // namespace sim::zr
