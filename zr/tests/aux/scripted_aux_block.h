#pragma once

// An aux block written byte by byte at the offsets the unit uses, without the
// library's AuxData declaration, so that a fault in that layout shows up in
// the readers' results. It starts with the magic word and a nonzero status
// word, as a block that carries state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "zr/core/aux/aux_data.h"
#include "zr/core/model/blocks.h"

namespace zr_test {

using namespace zr;

class ScriptedAuxBlock {
 public:
  static constexpr uint32_t kMagic = 0x31555834;

  // Byte offsets of the fields the tests write.
  static constexpr size_t kStatusWord = 4;
  static constexpr size_t kAuxCounter = 8;
  static constexpr size_t kPpsCounter = 12;
  static constexpr size_t kNmeaFlags = 20;
  static constexpr size_t kNmeaLength = 22;
  static constexpr size_t kSampleCounter = 24;
  static constexpr size_t kStatusFlags = 28;
  static constexpr size_t kNmeaHalf0 = 4096;
  static constexpr size_t kNmeaHalf1 = 5120;

  ScriptedAuxBlock() {
    Put32(0, kMagic);
    Put32(kStatusWord, 1);
  }

  ScriptedAuxBlock& Put16(size_t offset, uint16_t value) {
    bytes_.at(offset) = static_cast<uint8_t>(value);
    bytes_.at(offset + 1) = static_cast<uint8_t>(value >> 8);
    return *this;
  }

  ScriptedAuxBlock& Put32(size_t offset, uint32_t value) {
    Put16(offset, static_cast<uint16_t>(value));
    return Put16(offset + 2, static_cast<uint16_t>(value >> 16));
  }

  ScriptedAuxBlock& PutText(size_t offset, std::string_view text) {
    std::memcpy(&bytes_.at(offset), text.data(), text.size());
    return *this;
  }

  ScriptedAuxBlock& Counters(uint32_t aux, uint32_t pps, uint32_t sample) {
    Put32(kAuxCounter, aux);
    Put32(kPpsCounter, pps);
    return Put32(kSampleCounter, sample);
  }

  // Puts text in the half the unit has completed (the other half from the
  // one it is writing) with its length in words, rounded up as the unit pads
  // its last word with zeros.
  ScriptedAuxBlock& CompleteNmea(std::string_view text, bool writingHalf1 = false) {
    Put16(kNmeaFlags, writingHalf1 ? 0x100 : 0);
    Put16(kNmeaLength, static_cast<uint16_t>((text.size() + 3) / 4));
    return PutText(writingHalf1 ? kNmeaHalf0 : kNmeaHalf1, text);
  }

  const AuxData& Data() {
    std::memcpy(&data_, bytes_.data(), sizeof data_);
    return data_;
  }

 private:
  std::array<uint8_t, static_cast<size_t>(kUnitBlockBytes)> bytes_{};
  AuxData data_;
};

}  // namespace zr_test
