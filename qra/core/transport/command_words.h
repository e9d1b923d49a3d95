#pragma once

// The generator's command stream: 32-bit little-endian words over one bulk
// OUT endpoint, commands and samples mixed in one ordered sequence. A word
// with an odd low byte is a command (payload << 8 | opcode); a sample word
// has bit 0 clear. Waits and timers count DAC clocks
// (ResampleState::DeviceDACRate).
//
// The builders here are plain functions of their arguments; CommandWords is
// the short scratch list the device fills for one setting change before it
// joins the stream.

#include <array>
#include <cstdint>

#include "dsp/types.h"

namespace qra {

enum Opcode : uint32_t {
  kOpStartTimer = 0x09,
  kOpSampleBlock = 0x0B,
  kOpSynthFrame = 0x0D,     // LMX2594 register frame
  kOpFinishTimer = 0x19,
  kOpWait = 0x1F,           // also the padding word, with no payload
  kOpFlush = 0x29,
  kOpDacFrame = 0x2D,       // timebase DAC, QRA80 high-band level DAC
  kOpControl = 0x2F,        // front-end control word
  kOpPowerFrame = 0x3D,     // power and timebase set-up
  kOpIQOffset = 0x3F,
  kOpLowBandAtten = 0x4D,   // QRA80 at or below 17.5 MHz
  kOpBandFrame = 0x5D,      // QRA80 band selection
};

// Samples a block header can announce.
constexpr int kMaxSampleBlock = 16383;

// Timer of n DAC clocks, counted from n − 9 (the unit's own start-up): for
// n below 9 the count wraps, which no duration in use comes near. n must be
// below 2^16.
constexpr uint32_t GetStartTimerCommand(uint32_t n) { return (n << 16) - 0x8FFF7u; }
constexpr uint32_t GetFinishTimerCommand() { return kOpFinishTimer; }
// Wait of n DAC clocks, n below 2^16.
constexpr uint32_t GetWaitCommand(uint32_t n) { return n << 16 | kOpWait; }
constexpr uint32_t GetFlushCommand() { return kOpFlush; }
// Header of the n sample words that follow (1 … kMaxSampleBlock); trigger
// and waveformID are single bits.
constexpr uint32_t GetSampleBlockHeader(uint32_t n, bool trigger, bool waveformID) {
  return n << 16 | uint32_t{trigger} << 5 | uint32_t{waveformID} << 4 | kOpSampleBlock;
}
// A 24-bit synthesizer frame (register << 16 | value).
constexpr uint32_t GetSynthFrameCommand(uint32_t frame) { return (frame & 0xFFFFFFu) << 8 | kOpSynthFrame; }

// DAC I/Q offset words, I in bits 8 … 19 and Q in bits 20 … 31 as 12-bit
// two's complement. QRA50: each part held to −2048 … 2047. QRA80: each part
// held to −4095 … 4095, then halved toward zero.
uint32_t BuildIQOffsetCommand(Cplx16s offset);
uint32_t BuildIQOffsetCommand80(Cplx16s offset);

// The words of one setting change, built before they join a command. The
// longest (a QRA80 retune: flush, timers, waits, two sets of control words,
// the synthesizer frames and the offset) is far below the capacity; running
// past it is a fault of this library and stops with an assertion.
class CommandWords {
 public:
  static constexpr int kCapacity = 128;

  void Add(uint32_t word);
  void Clear() { size_ = 0; }
  int Size() const { return size_; }
  const uint32_t* Data() const { return words_.data(); }

 private:
  std::array<uint32_t, kCapacity> words_{};
  int size_ = 0;
};

// The power and timebase set-up sent once at open: the front end's first
// control word, then four set-up frames, each followed by a wait of 2050 DAC
// clocks.
void InitializePowerAndTimebase(CommandWords& words);

}  // namespace qra
