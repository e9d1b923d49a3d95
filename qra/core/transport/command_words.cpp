#include "qra/core/transport/command_words.h"

#include <algorithm>

#include "platform/assert/always_assert.h"

namespace qra {

namespace {

// Two 12-bit fields after the opcode byte.
uint32_t IQOffsetWord(int i, int q) {
  return (static_cast<uint32_t>(q) & 0xFFFu) << 20 | (static_cast<uint32_t>(i) & 0xFFFu) << 8 | kOpIQOffset;
}

}  // namespace

uint32_t BuildIQOffsetCommand(Cplx16s offset) {
  return IQOffsetWord(std::clamp<int>(offset.re, -2048, 2047), std::clamp<int>(offset.im, -2048, 2047));
}

uint32_t BuildIQOffsetCommand80(Cplx16s offset) {
  // The QRA80 field holds half the offset code, over twice the range.
  return IQOffsetWord(std::clamp<int>(offset.re, -4095, 4095) / 2, std::clamp<int>(offset.im, -4095, 4095) / 2);
}

void CommandWords::Add(uint32_t word) {
  ALWAYS_ASSERT("qra_command_words", size_ < kCapacity);
  words_[static_cast<size_t>(size_++)] = word;
}

void InitializePowerAndTimebase(CommandWords& words) {
  constexpr uint32_t kSetUp[] = {0x00F7002F, 0x0802001F, 0x1FF0833D, 0x0802001F, 0x1FF0823D,
                                 0x0802001F, 0x0000043D, 0x0802001F, 0x0008013D, 0x0802001F};
  for (uint32_t word : kSetUp) words.Add(word);
}

}  // namespace qra
