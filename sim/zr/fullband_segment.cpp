/*
 * Fills a block with samples that encode their own capture and position.
 */
#include "sim/zr/fullband_segment.h"

namespace sim::zr {

void RenderFullBandSegment(std::uint32_t capture, std::uint8_t segment,
                           std::span<std::uint8_t, 4 * kFullBandSegmentSamples> block) {
  const auto re = static_cast<std::uint16_t>(capture);
  for (std::size_t k = 0; k < kFullBandSegmentSamples; ++k) {
    // Segment 3, k 5 gives 6149; segment 32 starts at 65536, which wraps to 0.
    const auto im = static_cast<std::uint16_t>(segment * kFullBandSegmentSamples + k);
    std::uint8_t* sample = block.data() + 4 * k;
    // Both halves are stored low byte first.
    sample[0] = static_cast<std::uint8_t>(re);
    sample[1] = static_cast<std::uint8_t>(re >> 8);
    sample[2] = static_cast<std::uint8_t>(im);
    sample[3] = static_cast<std::uint8_t>(im >> 8);
  }
}

}  // namespace sim::zr
