/*
 * Builds the 32-bit words that steer the unit and collects them in command packets.
 * StartNewCommand opens a packet, and the Add methods encode their command and pass it through
 * AddWords, which asserts that it fits in what is left of the packet. Commands of several words
 * check the room for the whole group first, so that a group is not split between packets. Fetches
 * also add the data and aux blocks they ask for to the packet's tallies, which GetXferCount and
 * GetAuxPacketCount report for each packet.
 */
#include "yq/core/transport/command_list.h"

#include <algorithm>
#include <cmath>

#include "dsp/types.h"
#include "platform/assert/always_assert.h"
#include "instrument/base/little_endian.h"

namespace yq {

namespace {

constexpr const char* kSource = "yq_command";

constexpr uint32_t kOpWait = 0x10;
constexpr uint32_t kOpUARTWrite = 0x27;
constexpr uint32_t kOpGPSLow = 0x28;
constexpr uint32_t kOpGPSHigh = 0x29;
constexpr uint32_t kOpReference = 0x2D;
constexpr uint32_t kOpTimebaseDAC = 0x2E;
constexpr uint32_t kOpGPSTimebaseUpdate = 0x2F;
constexpr uint32_t kOpStartIQ = 0x30;
constexpr uint32_t kOpFetchIQ = 0x31;
constexpr uint32_t kOpStopIQ = 0x32;
constexpr uint32_t kOpFIRTapI = 0x40;  // 0x40 + tap: the filter of the I samples
constexpr uint32_t kOpFIRTapQ = 0x60;  // 0x60 + tap: the filter of the Q samples

// GPIO port words (opcode 0x26): the port's function in the operand.
constexpr uint32_t kGPIOTriggerRising = 0x26000000;
constexpr uint32_t kGPIOTriggerFalling = 0x26100000;
constexpr uint32_t kGPIOUARTConfig = 0x26200000;  // | (divisor - 1)
constexpr uint32_t kGPIOLogicLow = 0x26400000;
constexpr uint32_t kGPIOLogicHigh = 0x26500000;
constexpr uint32_t kGPIOPPSOut = 0x26600000;

// Flash and boot words carry the command in their upper half.
constexpr uint32_t kBootToRunWord = 0xFFFA0003;
constexpr uint32_t kEraseFlashPage = 0xFFFC0000;
constexpr uint32_t kReadFlashPage = 0xFFFD0000;
constexpr uint32_t kWriteFlashPage = 0xFFFE0000;

// Every fetch word is followed by this word.
constexpr uint32_t kFetchTrailer = 0x14000001;
// A fetch word for data packets 0 marks an aux-only fetch.
constexpr uint32_t kAuxOnlyFetch = 0x800;
// The unit waits this long after starting its stream before the next word.
constexpr int kStartIQSettleTicks = 80;
constexpr uint32_t kFIRFullScale = 32767;

// Puts the opcode in the top byte and cuts the operand to 24 bits so that it cannot spill into the
// opcode. A wait of 80 ticks is 0x10000050.
constexpr uint32_t Word(uint32_t opcode, uint32_t operand) { return (opcode << 24) | (operand & 0xFFFFFF); }

// A tap part in the 16-bit two's-complement field. Out-of-range parts are
// sent as the nearest end of the field: wrapped, a part just above +1 would
// reach the unit as a large negative coefficient.
uint32_t FIRField(float part) {
  // NaN would pass through the clamp, and converting it to an integer is undefined, so it is sent
  // as a zero tap.
  if (std::isnan(part)) return 0;
  // Adding 0.5 before the floor rounds to nearest with halves going up: 0.5 scales to 16383.5 and
  // gives 16384 (0x4000), while -0.5 gives -16383 (0xC001).
  const double scaled = std::floor(static_cast<double>(part) * kFIRFullScale + 0.5);
  const auto value = static_cast<int32_t>(std::clamp(scaled, -32768.0, 32767.0));
  // The mask removes the sign extension; otherwise the upper bits of a negative tap would land in
  // bits 16 to 23 of the operand.
  return static_cast<uint32_t>(value) & 0xFFFF;
}

}  // namespace

void CommandList::StartNewCommand() { packets_.OpenPacket(); }

void CommandList::RequireRoom(int n) const { ALWAYS_ASSERT(kSource, n <= packets_.WordsToPacketEnd()); }

// A count of zero returns before the pointer is checked, so null is allowed with it.
void CommandList::AddWords(const void* words, int count) {
  ALWAYS_ASSERT(kSource, count >= 0);
  if (count == 0) return;
  ALWAYS_ASSERT(kSource, words != nullptr);
  RequireRoom(count);
  packets_.Write(static_cast<const uint32_t*>(words), count);
}

void CommandList::AddWord(uint32_t word) { AddWords(&word, 1); }

int CommandList::GetCommandCount() const { return packets_.PacketCount(); }

const uint32_t* CommandList::GetCommand(int i) const {
  ALWAYS_ASSERT(kSource, i >= 0 && i < GetCommandCount());
  return packets_.PacketWords(i);
}

uint32_t CommandList::GetXferCount(int i) const {
  ALWAYS_ASSERT(kSource, i >= 0 && i < GetCommandCount());
  return packets_.DataBlocks(i);
}

uint32_t CommandList::GetAuxPacketCount(int i) const {
  ALWAYS_ASSERT(kSource, i >= 0 && i < GetCommandCount());
  return packets_.AuxBlocks(i);
}

// Counts below 1 add nothing. The room is checked for the whole run before the first word goes in.
void CommandList::AddNop(int n) {
  if (n < 1) return;
  RequireRoom(n);
  for (int i = 0; i < n; ++i) AddWord(kNopWord);
}

void CommandList::AddWait(int ticks) { AddWord(Word(kOpWait, static_cast<uint32_t>(ticks))); }

// Takes five words: the start, the settling wait and three no-ops.
void CommandList::AddStartIQ(int n) {
  RequireRoom(5);
  AddWord(Word(kOpStartIQ, static_cast<uint32_t>(n)));
  AddWait(kStartIQSettleTicks);
  AddNop(3);
}

void CommandList::AddStopIQ() { AddWord(Word(kOpStopIQ, 0)); }

void CommandList::AddFetchIQ(unsigned iqPkts, unsigned auxPkts) {
  ALWAYS_ASSERT(kSource, iqPkts <= kMaxFetchIQ);
  ALWAYS_ASSERT(kSource, auxPkts <= kMaxFetchAux);
  RequireRoom(5);
  // Data packets sit in the low bits, aux packets from bit 8, and bit 11 marks an aux-only fetch.
  // One of each gives 0x31000101; no data and one aux gives 0x31000900.
  AddWord(Word(kOpFetchIQ, iqPkts | (auxPkts << 8) | (iqPkts == 0 ? kAuxOnlyFetch : 0)));
  AddWord(kFetchTrailer);
  AddNop(3);
  // These tallies must match the word just written, since they are what tells a reader how many
  // blocks the packet will bring.
  packets_.AddDataBlocks(iqPkts);
  packets_.AddAuxBlocks(auxPkts);
}

// Puts n where AddFetchIQ puts its data packet count, but tallies the blocks as aux. With n = 3
// the word is 0x31000003 and the packet's aux count grows by 3, its data count by none.
void CommandList::AddFakeAux(int n) {
  RequireRoom(5);
  const auto count = static_cast<uint32_t>(n) & 0xFFFFFF;
  AddWord(Word(kOpFetchIQ, count | (n == 0 ? kAuxOnlyFetch : 0)));
  AddWord(kFetchTrailer);
  AddNop(3);
  packets_.AddAuxBlocks(static_cast<uint32_t>(n));
}

void CommandList::AddFIRCoeffs(const Cplx32f* taps) {
  ALWAYS_ASSERT(kSource, taps != nullptr);
  RequireRoom(kFIRWords);
  uint32_t words[kFIRWords];
  for (int k = 0; k < kFIRTaps; ++k) {
    words[2 * k] = Word(kOpFIRTapI + k, FIRField(taps[k].re));
    words[2 * k + 1] = Word(kOpFIRTapQ + k, FIRField(taps[k].im));
  }
  // The unit has room for 32 taps; the last pair stays zero.
  words[2 * kFIRTaps] = Word(kOpFIRTapI + kFIRTaps, 0);
  words[2 * kFIRTaps + 1] = Word(kOpFIRTapQ + kFIRTaps, 0);
  AddWords(words, kFIRWords);
}

// The operand is inverted: true sends 0 and false sends 1.
void CommandList::AddSetReference(bool flag) { AddWord(Word(kOpReference, flag ? 0 : 1)); }

void CommandList::AddSetTimebaseDAC(uint16_t value) { AddWord(Word(kOpTimebaseDAC, value)); }

void CommandList::AddSetGPSTimebaseUpdate(bool on) { AddWord(Word(kOpGPSTimebaseUpdate, on ? 1 : 0)); }

void CommandList::AddSetExtTriggerEdge(YqTriggerEdge edge) {
  // Any nonzero edge value selects the falling edge.
  AddWord(edge != 0 ? kGPIOTriggerFalling : kGPIOTriggerRising);
}

void CommandList::AddSetPPSOut() { AddWord(kGPIOPPSOut); }

void CommandList::AddSetLogicLowOut() { AddWord(kGPIOLogicLow); }

void CommandList::AddSetLogicHighOut() { AddWord(kGPIOLogicHigh); }

void CommandList::AddConfigureUARTDirect(int divisor) {
  // The field holds the divisor less one, so 1 to 65536 fit its 16 bits; a divisor of 100 gives
  // 0x26200063.
  AddWord(kGPIOUARTConfig | (static_cast<uint32_t>(divisor - 1) & 0xFFFF));
}

void CommandList::AddUARTWriteDirect(uint8_t byte) { AddWord(Word(kOpUARTWrite, byte)); }

// An operand is too narrow for a 32-bit word, so each one is sent as two halves, low half first:
// 0x12345678 becomes 0x28005678 and 0x29001234.
void CommandList::AddWriteToGPS(const uint32_t* words, int n) {
  if (n < 1) return;
  ALWAYS_ASSERT(kSource, words != nullptr);
  RequireRoom(2 * n);
  for (int i = 0; i < n; ++i) {
    AddWord(Word(kOpGPSLow, words[i] & 0xFFFF));
    AddWord(Word(kOpGPSHigh, words[i] >> 16));
  }
}

void CommandList::AddReadFlashPage(uint16_t page) { AddWord(kReadFlashPage | page); }

// Clears more than the named page: the 256-page block starting there goes with it. Page 49152
// gives the word 0xFFFCC000.
void CommandList::AddEraseFlashPage(uint16_t page) { AddWord(kEraseFlashPage | page); }

// The page contents follow the command word in the same packet, so room for both is checked
// together. `data` must hold kFlashPageBytes bytes.
void CommandList::AddWriteFlashPage(uint16_t page, const uint8_t* data) {
  ALWAYS_ASSERT(kSource, data != nullptr);
  constexpr int kDataWords = kFlashPageBytes / 4;
  RequireRoom(1 + kDataWords);
  AddWord(kWriteFlashPage | page);
  uint32_t words[kDataWords];
  // Assembles each word in little-endian order whatever the host's own: bytes 01 02 03 04 become
  // 0x04030201.
  for (int i = 0; i < kDataWords; ++i) words[i] = instrument::LoadLE32(data + 4 * i);
  AddWords(words, kDataWords);
}

void CommandList::AddBootToRun() { AddWord(kBootToRunWord); }

}  // namespace yq
