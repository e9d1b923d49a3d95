#pragma once

// Aux blocks for the reader tests, written by the simulated unit's block
// writer (sim/yq/aux_block.h), which places every field at its byte offset
// independently of the library's layout.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "sim/yq/aux_block.h"
#include "yq/core/aux/aux_data.h"

namespace yq_test {

class AuxBlockFixture {
 public:
  // Puts `text` into the ring from word `from` on (wrapping) and marks it as
  // the output of the last second: read index `from`, write index after it.
  AuxBlockFixture& Nmea(std::string_view text, uint32_t from = 0) {
    ring_.fill(0);
    const size_t words = (text.size() + 3) / 4;
    for (size_t w = 0; w < words; ++w) {
      uint32_t word = 0;
      std::memcpy(&word, text.data() + 4 * w, std::min<size_t>(4, text.size() - 4 * w));
      ring_[(from + w) % sim::yq::kNmeaRingWords] = word;
    }
    fields.ringReadIndex = from;
    fields.ringWriteIndex = static_cast<uint32_t>((from + words) % sim::yq::kNmeaRingWords);
    return *this;
  }

  // The block as the library receives it.
  const yq::AuxData& Data() {
    fields.nmeaRing = ring_;
    sim::yq::WriteAuxBlock(fields, std::span<uint8_t, sim::yq::kAuxBlockBytes>(
                                       reinterpret_cast<uint8_t*>(block_.get()), sim::yq::kAuxBlockBytes));
    return *block_;
  }

  sim::yq::AuxFields fields;

 private:
  std::array<uint32_t, sim::yq::kNmeaRingWords> ring_{};
  std::unique_ptr<yq::AuxData> block_ = std::make_unique<yq::AuxData>();
};

}  // namespace yq_test
