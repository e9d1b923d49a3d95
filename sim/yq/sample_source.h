#pragma once

// Where the samples of a simulated YQ70's data packets come from. The unit
// asks its source for every data packet it sends and adds its own converter
// offset to what the source gives; a source that models signals at the RF
// input decides what the unit, tuned by the front-end words it received,
// would digitise.
//
// Called under the unit's lock, on whichever thread sent the fetch: a source
// must not call back into the unit.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim::yq {

inline constexpr std::size_t kSamplesPerPacket = 2048;
// One data packet's samples as interleaved I, Q.
using PacketValues = std::span<std::int16_t, 2 * kSamplesPerPacket>;

// What the unit is doing when it forms one data packet.
struct SampleBlock {
  std::uint64_t firstTick = 0;  // 122.88 MHz tick count of the packet's first sample
  int hwDecimation = 1;         // 1, 2 or 4: the packet's samples come at 61.44 MS/s / this
  bool streaming = false;       // I/Q streaming started (else a sweep's fetch)
  // Every front-end word received since the run program started, in order.
  std::span<const std::uint32_t> frontEndWords;
  // Starts of the run program so far: a new count begins a new record of
  // words, however long.
  std::uint64_t runs = 0;
};

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Writes the packet's 2048 complex samples as interleaved I, Q (4096
  // values) on the converter's scale, before the unit's offset.
  virtual void Fill(const SampleBlock& block, PacketValues iq) = 0;
};

// No signal: every sample 0.
class SilentSource final : public SampleSource {
 public:
  void Fill(const SampleBlock& block, PacketValues iq) override;
};

}  // namespace sim::yq
