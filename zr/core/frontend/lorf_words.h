#pragma once

// Writes front-end command words (the CommandList word format: opcode in bits
// 31-24, sub-argument in 23-16, argument in 15-0) into a caller's buffer. The
// ZR80 and ZR90 generators build their sequences with it and report how many
// words they wrote; the caller sizes the buffer from the generators' stated
// maxima.

#include <cstdint>
#include <initializer_list>

namespace zr {

class FrontEndWordWriter {
 public:
  static constexpr uint32_t kNop = 0x00000001;

  explicit FrontEndWordWriter(uint32_t* out) : out_(out) {}

  // One register write: header (opcode 0x04, value count, first register),
  // then the values for consecutive registers.
  void Reg(uint16_t firstRegister, std::initializer_list<uint32_t> values) {
    Word(0x04000000u | (static_cast<uint32_t>(values.size()) << 16) | firstRegister);
    for (uint32_t value : values) Word(value);
  }
  void Nop() { Word(kNop); }
  // The FPGA waits this many clocks before the next word.
  void Wait(uint16_t clocks) { Word(clocks); }
  void Word(uint32_t word) { out_[count_++] = word; }

  int Count() const { return count_; }

 private:
  uint32_t* out_;
  int count_ = 0;
};

// The DDS tuning words for `mhz` (a 48-bit word of a 1 GHz DDS clock) as one
// register write to 0x100: three values in high resolution, else the upper
// two. Shared by the ZR80 offset loop and the ZR90 translation loop.
void WriteDDSTuningWords(FrontEndWordWriter& words, double mhz, bool hiRes);

}  // namespace zr
