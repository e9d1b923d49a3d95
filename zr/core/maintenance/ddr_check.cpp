/*
 * Runs the capture memory through two fill-and-compare passes, the second with the pattern
 * inverted, so that each bit is tested as 0 and as 1. A pass sets the debug mode, requests one
 * capture that fills the memory, then reads it back in order and hands each answer to
 * MatchesPattern. A mismatch clears `ok` and the walk goes on; a failed transfer ends the check at
 * once.
 */
#include "zr/core/maintenance/ddr_check.h"

#include "platform/assert/always_assert.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/little_endian.h"

namespace zr {

namespace {

constexpr const char* kSource = "ddr_check";

constexpr uint32_t kBlockWords = 2048;
constexpr uint32_t kReadWords = kBlockWords * kDDRBlocksPerRead;
constexpr int kReadBytes = static_cast<int>(kReadWords * 4);
constexpr int kReadTimeoutMs = 2000;

// Compares one read of 32 blocks, whose first word is word `first` of the
// memory, with the pass's pattern.
bool MatchesPattern(const uint8_t* bytes, uint32_t first, bool counting) {
  const uint32_t flip = counting ? 0 : 0xFFFFFFFFu;
  bool match = true;
  for (uint32_t k = 0; k < kReadWords; ++k) {
    const uint32_t word = instrument::LoadLE32(bytes + 4 * k);
    const uint32_t g = first + k;
    // Blocks 32 to 63 start at word 65536, so their first word must be 65535, or 0xFFFF0000 in the
    // inverted pass.
    const uint32_t expected = (g < 2 ? 0 : g - 1) ^ flip;
    match &= word == expected;
  }
  return match;
}

}  // namespace

ZrStatus CheckDDRMemory(DeviceInterface& transport, uint32_t blocks, ZrBool& ok) {
  // The upper bound also keeps word indices within 32 bits: 0x40000 blocks of 2048 words are 2^29
  // words.
  ALWAYS_ASSERT(kSource, blocks % kDDRBlocksPerRead == 0 && blocks <= kDDRBlocks);
  ok = zrTrue;
  // One list, rebuilt for every request: nothing is allocated per read.
  CommandList list;
  for (const bool counting : {true, false}) {
    EnableDDRDebugMode(true, counting);
    list.Clear();
    list.AddDDRCaptureRequest(0, blocks, zrTriggerTypeImm, 0, 0);
    if (!transport.SendCommands(list)) return zrConnectionLostErr;

    for (uint32_t first = 0; first < blocks; first += kDDRBlocksPerRead) {
      list.Clear();
      for (uint32_t i = 0; i < kDDRBlocksPerRead; ++i) list.AddDDRRead(first + i);
      if (!transport.SendCommands(list)) return zrConnectionLostErr;
      const instrument::XferResult read = transport.FullDataXfer(0, kReadBytes, kReadTimeoutMs);
      if (!read.Good()) return zrConnectionLostErr;
      if (!MatchesPattern(read.data, first * kBlockWords, counting)) ok = zrFalse;
    }
  }
  return zrNoError;
}

}  // namespace zr
