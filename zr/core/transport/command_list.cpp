/*
 * Builds the instrument's command stream as 32-bit words in packets. The Add and Write methods
 * encode a command, most often a header word with an opcode followed by its values, and hand it to
 * the Place helpers, which append it to packets_ and open a new packet when the current one lacks
 * room. Nothing is sent from here; the order of the calls is the order of the words. Fetch
 * commands may also count the data or aux blocks they ask for. The DDR debug switches are shared
 * by every list in the process.
 */
#include "zr/core/transport/command_list.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/types.h"
#include "platform/assert/always_assert.h"
#include "zr/core/transport/power_management.h"

namespace zr {

namespace {

constexpr const char* kCommandListSource = "command_list";

// Opcodes (bits 31-24).
constexpr uint32_t kOpWriteMemory = 0x04;
constexpr uint32_t kOpInitiateRtTrace = 0x10;
constexpr uint32_t kOpInitiateRtFrameSegment = 0x11;
constexpr uint32_t kOpInitiateFullBandIQ = 0x12;
constexpr uint32_t kOpStreamingIQ = 0x13;
constexpr uint32_t kOpInitiateThzSweep = 0x15;
constexpr uint32_t kOpInitiateDDRRead = 0x16;
constexpr uint32_t kOpDDRCapture = 0x17;
constexpr uint32_t kOpInitiateCustom = 0x18;
constexpr uint32_t kOpReadFlashOverUDP = 0x1E;
constexpr uint32_t kOpFetchRtTrace = 0x20;
constexpr uint32_t kOpFetchRtFrame = 0x21;
constexpr uint32_t kOpFetchFullBandIQ = 0x22;
constexpr uint32_t kOpFetchStreamingIQ = 0x23;
constexpr uint32_t kOpFetchAux = 0x24;
constexpr uint32_t kOpFetchThzSweep = 0x25;
constexpr uint32_t kOpFetchDDR = 0x26;
constexpr uint32_t kOpFetchCustom = 0x28;
constexpr uint32_t kOpFetchFlashOverUDP = 0x2E;
constexpr uint32_t kOpFetchUDPDummy = 0x2F;
constexpr uint32_t kOpStartLoop = 0x50;
constexpr uint32_t kOpStopLoop = 0x51;
constexpr uint32_t kOpFX3 = 0xFF;

// FX3 sub-commands (bits 23-16 of an 0xFF word).
constexpr uint32_t kFX3WaitErase = 0xF9;
constexpr uint32_t kFX3Unload = 0xFA;
constexpr uint32_t kFX3BootFPGA = 0xFB;
constexpr uint32_t kFX3ClearPage = 0xFC;
constexpr uint32_t kFX3ReadPage = 0xFD;
constexpr uint32_t kFX3WritePage = 0xFE;
constexpr uint32_t kFX3StoreSensorData = 0x53;
constexpr uint32_t kFX3BootVersion = 0xFF;

// Registers written here.
constexpr uint16_t kRegUDPMode = 0x001;
constexpr uint16_t kRegDDRVideoLevel = 0x002;
constexpr uint16_t kRegTuningHigh = 0x022;
constexpr uint16_t kRegTuningLow = 0x023;
constexpr uint16_t kRegDDRLength = 0x026;
constexpr uint16_t kRegDDRTrigger = 0x027;
constexpr uint16_t kRegDDRTriggerValue = 0x028;
constexpr uint16_t kRegFanThreshold = 0x02A;
constexpr uint16_t kRegReferences = 0x02E;
constexpr uint16_t kRegRealTimeConfig = 0x030;
constexpr uint16_t kRegRealTimeEnable = 0x034;
constexpr uint16_t kRegTriggerEdges = 0x036;
constexpr uint16_t kRegFIRMode = 0x03C;
constexpr uint16_t kRegFIRCoefficients = 0x040;
constexpr uint16_t kRegGPIOState = 0x1A0;
constexpr uint16_t kRegSPIData = 0x1A2;
constexpr uint16_t kRegGPIOSwitching = 0x200;
constexpr uint16_t kRegFFTWindow = 0x2000;
constexpr uint16_t kRegFFTMask = 0x8000;

constexpr int kGPIOSwitchingEntries = 64;
constexpr int kFlashPageBytes = 1024;

// Sub and argument are cut to 8 and 16 bits without a check, so callers must keep their values in
// range. Word(0x04, 1, 0x1A0) gives 0x040101A0.
constexpr uint32_t Word(uint32_t opcode, uint32_t sub, uint32_t argument) {
  return (opcode << 24) | ((sub & 0xFF) << 16) | (argument & 0xFFFF);
}

// The count sits in the 8-bit sub field, so one write carries at most 255 values. They go to
// consecutive registers from firstRegister on.
constexpr uint32_t WriteHeader(uint32_t count, uint16_t firstRegister) {
  return Word(kOpWriteMemory, count, firstRegister);
}

std::atomic<bool> g_ddrDebugMode{false};
std::atomic<bool> g_ddrDebugIncrement{false};

// FIR tap fields of the instrument: taps 30..32 around the centre carry 18
// bits, the others 16.
constexpr int kFIRTaps = 63;
// 2^17 - 1, the largest positive value of a signed 18-bit field, so a component of 1.0 just fits a
// centre tap.
constexpr double kFIRFullScale = 131071.0;

bool IsCentreTap(int i) { return i >= 30 && i <= 32; }

// Converts one tap component to its field value; false when it does not fit
// (NaN included: a NaN tap would otherwise reach an undefined conversion).
bool TapToField(float component, int tap, int32_t& field) {
  const double scaled = std::trunc(static_cast<double>(component) * kFIRFullScale);
  // A component of 0.5 scales to 65535, which fits an 18-bit centre tap but not a 16-bit one; the
  // outer taps hold only magnitudes up to about 0.25.
  const double limit = IsCentreTap(tap) ? 131072.0 : 32768.0;
  if (!(scaled >= -limit && scaled < limit)) return false;
  field = static_cast<int32_t>(scaled);
  return true;
}

struct FIRFields {
  std::array<int32_t, kFIRTaps> re;
  std::array<int32_t, kFIRTaps> im;
};

// On false the fields are only partly filled and must not be used; AddFIRCoeffs then replaces the
// whole set.
bool TapsToFields(const Cplx32f* taps, FIRFields& fields) {
  for (int i = 0; i < kFIRTaps; ++i) {
    if (!TapToField(taps[i].re, i, fields.re[i]) || !TapToField(taps[i].im, i, fields.im[i])) {
      return false;
    }
  }
  return true;
}

// The taps that pass the signal unchanged: tap 31 = 1 + 1j, all others 0.
FIRFields PassThroughFields() {
  FIRFields fields{};
  fields.re[31] = static_cast<int32_t>(kFIRFullScale);
  fields.im[31] = static_cast<int32_t>(kFIRFullScale);
  return fields;
}

// On a ZR90, bands 4 and 5 give 11 whatever the path. Otherwise band 0 gives 4, or 12 on path 1; a
// positive band gives 9 on either path; a negative band gives 0, or 8 on path 1.
uint32_t FIRModeWord(int band, int path, bool isZR90) {
  if (isZR90 && (band == 4 || band == 5)) return 11;
  uint32_t mode = band == 0 ? 4 : (band > 0 ? 1 : 0);
  if (band > 0 || path == 1) mode += 8;
  return mode;
}

// Bits 17-16 of the three 18-bit centre taps, two bits each: q30, q31, q32,
// then r30, r31, r32 from bit 0 upward.
uint32_t FIRHighBitsWord(const FIRFields& f) {
  // The unsigned cast keeps the sign bits in the two's-complement pattern: -1 gives 3, and 131071
  // gives 1.
  const auto high = [](int32_t v) { return (static_cast<uint32_t>(v) >> 16) & 3u; };
  return high(f.im[30]) | high(f.im[31]) << 2 | high(f.im[32]) << 4 | high(f.re[30]) << 6 |
         high(f.re[31]) << 8 | high(f.re[32]) << 10;
}

struct IQFilterBank {
  int taps;
  double scale;
  uint16_t reg;
};

// Tap count, fixed-point scale (2^19 for bank 1, 2^18 for the others) and first register. Any bank
// other than 1 to 3 gets the default entry.
IQFilterBank IQFilterBankOf(int bank) {
  switch (bank) {
    case 1: return {189, 524288.0, 0x478};
    case 2: return {79, 262144.0, 0x578};
    case 3: return {159, 262144.0, 0x678};
    default: return {159, 262144.0, 0x778};
  }
}

}  // namespace

void EnableDDRDebugMode(bool enable, bool increment) {
  g_ddrDebugMode = enable;
  g_ddrDebugIncrement = increment;
}

CommandList::CommandList() { Clear(); }

// A cleared list still has one open packet, so the next command can be placed without opening one
// first.
void CommandList::Clear() {
  packets_.RemoveAll();
  packets_.OpenPacket();
}

void CommandList::PushBackNewCommand() { packets_.OpenPacket(); }

void CommandList::PadWithNop() { packets_.FillRest(); }

void CommandList::PruneLastCommand() { packets_.RemoveLastPacketIfEmpty(); }

void CommandList::PlaceBlock(const uint32_t* words, int n) {
  ALWAYS_ASSERT(kCommandListSource, n >= 0 && n <= kMaxBlockWords);
  // A block is never split: if it doesn't fit in the rest of the current packet it goes whole into
  // a new one, which keeps a header together with its values.
  if (n > packets_.WritableWordsLeft()) PushBackNewCommand();
  packets_.Write(words, n);
}

void CommandList::PlaceRegister(uint16_t address, uint32_t value) {
  const uint32_t block[2] = {WriteHeader(1, address), value};
  PlaceBlock(block, 2);
}

// Blocks are counted one by one, right after the word that fetches them, so that the count keeps
// step with the words when a long run goes on into another packet.
void CommandList::PlaceRepeated(uint32_t word, int n, bool dataBlock, bool auxBlock) {
  for (int i = 0; i < n; ++i) {
    PlaceWord(word);
    if (dataBlock) packets_.AddDataBlocks(1);
    if (auxBlock) packets_.AddAuxBlocks(1);
  }
}

void CommandList::AddRawWords(const uint32_t* words, int n) { PlaceBlock(words, n); }

void CommandList::PushMemory(const void* bytes, int n) {
  // A partial word would shift every later word off the 32-bit grid.
  ALWAYS_ASSERT(kCommandListSource, n >= 0 && n % 4 == 0);
  ALWAYS_ASSERT(kCommandListSource, n / 4 <= kMaxBlockWords);
  std::array<uint32_t, kMaxBlockWords> words;
  // Copying into words first means the source needs no 32-bit alignment. With n of 0 nothing is
  // read from bytes.
  if (n > 0) std::memcpy(words.data(), bytes, static_cast<size_t>(n));
  PlaceBlock(words.data(), n / 4);
}

// ------------------------------------------------------------ registers, GPIO

void CommandList::AddWait(uint16_t clocks) { PlaceWord(Word(0, 0, clocks)); }

// The pad word is a frame fetch without data; the instrument uses it to fill
// its command pipeline.
void CommandList::AddPad(int n) { PlaceRepeated(Word(kOpFetchRtFrame, 0, 0), n, false, false); }

void CommandList::AddConfigMemoryWriteWord(uint16_t address, uint32_t value) {
  PlaceRegister(address, value);
}

// The 8-bit n bounds the copy to the 255 values the array has room for. With n of 0 a header with
// a zero count is still placed.
void CommandList::AddConfigMemoryWrite(uint8_t n, uint16_t address, const uint32_t* values) {
  std::array<uint32_t, 1 + 255> block;
  block[0] = WriteHeader(n, address);
  if (n > 0) std::memcpy(&block[1], values, n * sizeof(uint32_t));
  PlaceBlock(block.data(), 1 + n);
}

void CommandList::AddSetGPIOState(uint32_t word) { PlaceRegister(kRegGPIOState, word); }

void CommandList::AddWriteSPIData(uint32_t word) { PlaceRegister(kRegSPIData, word); }

void CommandList::AddSetGPIOSwitching(const GPIOSwitchState& state) {
  // A disabled state places no command at all, so it doesn't clear a table written before;
  // AddDisableGPIOSwitching does that.
  if (!state.enabled) return;
  const int n = state.count;
  ALWAYS_ASSERT(kCommandListSource, n >= 1 && n <= kGPIOSwitchingEntries);
  std::array<uint32_t, 1 + kGPIOSwitchingEntries> block;
  block[0] = WriteHeader(static_cast<uint32_t>(n), kRegGPIOSwitching);
  for (int i = 0; i < n; ++i) {
    constexpr uint32_t kEntryValid = 0x800000;
    constexpr uint32_t kEndOfTable = 0x400000;
    // GPIO byte in bits 31-24, valid mark in bit 23, end mark in bit 22, count in bits 21-0. A
    // single entry with GPIO 0x12 and count 100 becomes 0x12C00064. Larger counts lose their upper
    // bits.
    uint32_t entry = static_cast<uint32_t>(state.gpio[i]) << 24 | (state.counts[i] & 0x3FFFFF) |
                     kEntryValid;
    if (i == n - 1) entry |= kEndOfTable;
    block[1 + i] = entry;
  }
  PlaceBlock(block.data(), 1 + n);
}

void CommandList::AddDisableGPIOSwitching() {
  // The zeroed entries overwrite the full table of 64, so no entry keeps its valid mark, however
  // many were set before.
  std::array<uint32_t, 1 + kGPIOSwitchingEntries> block{};
  block[0] = WriteHeader(kGPIOSwitchingEntries, kRegGPIOSwitching);
  PlaceBlock(block.data(), static_cast<int>(block.size()));
}

// At 50 degrees the threshold is 315 * 1024 / 693 = 465, or 0x1D1; with enable set, bit 16 makes
// it 0x101D1. The 64-bit product can't overflow for any int.
void CommandList::AddSetFanThreshold(int celsius, bool enable) {
  // The sensor reads (T + 265) * 1024 / 693; the division truncates toward zero.
  const int64_t sensor = (static_cast<int64_t>(celsius) + 265) * 1024 / 693;
  uint32_t value = static_cast<uint32_t>(sensor);
  if (enable) value |= 0x10000;
  PlaceRegister(kRegFanThreshold, value);
}

void CommandList::AddSetReferences(ZrBool refOut, ZrReference reference, ZrBool gpsUpdate,
                                   uint16_t dac) {
  // The DAC value fills the upper half and bit 2 is set in every case. An external reference with
  // GPS update, no reference output and DAC 0x8000 gives 0x8000000D.
  uint32_t value = static_cast<uint32_t>(dac) << 16 | 0x4;
  if (reference == zrReferenceExternal) value |= 0x1;
  if (refOut == zrTrue) value |= 0x2;
  if (gpsUpdate == zrTrue) value |= 0x8;
  PlaceRegister(kRegReferences, value);
}

void CommandList::AddConfigureSegIQTriggers(ZrTriggerEdge video, ZrTriggerEdge external) {
  // Bit 2 stands for a falling video edge and bit 1 for a falling external edge; rising edges
  // leave them 0.
  const uint32_t value = (video == zrTriggerEdgeFalling ? 4u : 0u) +
                         (external == zrTriggerEdgeFalling ? 2u : 0u);
  PlaceRegister(kRegTriggerEdges, value);
}

void CommandList::AddConfigureExternalTriggerEdge(ZrTriggerEdge edge) {
  // This writes the same register as AddConfigureSegIQTriggers, so it also puts the video edge
  // back to rising.
  PlaceRegister(kRegTriggerEdges, edge == zrTriggerEdgeFalling ? 2u : 0u);
}

void CommandList::AddConfigureDDRVideoTriggerLevel(float level) {
  // The register takes the bits of the float, not a converted integer: -20.0 is sent as
  // 0xC1A00000.
  PlaceRegister(kRegDDRVideoLevel, std::bit_cast<uint32_t>(level));
}

void CommandList::AddThzSweepConfigure(int segments) {
  // These are registers that AddConfigureRealTime writes too, so whichever of the two is placed
  // later replaces the other's values there.
  PlaceRegister(kRegRealTimeConfig, static_cast<uint32_t>(segments));
  PlaceRegister(kRegRealTimeEnable, 0x00040005);
}

void CommandList::AddConfigureRealTime(const RTConfigMemoryMap& map) {
  // Five consecutive registers, 0x030 to 0x034. The last is the enable register, so the
  // configuration and its enable word travel in one block, enable last.
  const uint32_t block[6] = {WriteHeader(5, kRegRealTimeConfig), map.reg30, map.reg31,
                             map.reg32, map.reg33, map.reg34};
  PlaceBlock(block, 6);
}

// Clears the enable register only; the values in 0x030 to 0x033 stay as written.
void CommandList::AddDisableRealTime() { PlaceRegister(kRegRealTimeEnable, 0); }

// ---------------------------------------------------------- filters, windows

void CommandList::AddFIRCoeffs(int band, int path, const Cplx32f* taps, bool isZR90) {
  FIRFields fields;
  // One component out of range drops the whole set: the filter passes the signal unchanged rather
  // than running with a mix of valid and wrapped taps.
  if (!TapsToFields(taps, fields)) fields = PassThroughFields();

  // Registers 0x03C to 0x03F: the mode, the upper bits of the centre taps and two zeros.
  const uint32_t mode[5] = {WriteHeader(4, kRegFIRMode), FIRModeWord(band, path, isZR90),
                            FIRHighBitsWord(fields), 0, 0};
  PlaceBlock(mode, 5);

  // 128 halves, two per word, low half first: 0, r0..r62, 0, q0..q62.
  std::array<uint16_t, 128> halves{};
  for (int i = 0; i < kFIRTaps; ++i) {
    // The casts keep the low 16 bits. For a centre tap the rest is in the high-bits word: 131071
    // is split into 0xFFFF here and 1 there.
    halves[1 + i] = static_cast<uint16_t>(fields.re[i]);
    halves[65 + i] = static_cast<uint16_t>(fields.im[i]);
  }
  std::array<uint32_t, 1 + 64> block;
  block[0] = WriteHeader(64, kRegFIRCoefficients);
  for (int k = 0; k < 64; ++k) {
    // The real part of tap 31 is halves[32], so it lands in the low half of value word 16, with
    // tap 32 above it.
    block[1 + k] = halves[2 * k] | static_cast<uint32_t>(halves[2 * k + 1]) << 16;
  }
  PlaceBlock(block.data(), static_cast<int>(block.size()));
}

void CommandList::AddFFTWindow(const int* window, int n) {
  constexpr int kBlock = 64;
  std::array<uint32_t, 1 + kBlock> block;
  // Only whole blocks of 64 are written, each to the registers 64 further on; a remainder of n
  // below 64 is left out.
  for (int k = 0; k < n / kBlock; ++k) {
    block[0] = WriteHeader(kBlock, static_cast<uint16_t>(kRegFFTWindow + kBlock * k));
    for (int i = 0; i < kBlock; ++i) block[1 + i] = static_cast<uint32_t>(window[kBlock * k + i]);
    PlaceBlock(block.data(), 1 + kBlock);
  }
}

void CommandList::AddFFTMask(const std::vector<short>& mask) {
  constexpr int kBlock = 32;
  std::array<uint32_t, 1 + kBlock> block;
  const int blocks = static_cast<int>(mask.size()) / kBlock;
  for (int k = 0; k < blocks; ++k) {
    block[0] = WriteHeader(kBlock, static_cast<uint16_t>(kRegFFTMask + kBlock * k));
    for (int i = 0; i < kBlock; ++i) {
      // Widening through int32_t extends the sign, so a mask value of -1 is sent as 0xFFFFFFFF and
      // not as 0x0000FFFF.
      block[1 + i] = static_cast<uint32_t>(static_cast<int32_t>(mask[kBlock * k + i]));
    }
    PlaceBlock(block.data(), 1 + kBlock);
  }
}

void CommandList::WriteIQFilter(int bank, const std::vector<double>& taps) {
  const IQFilterBank b = IQFilterBankOf(bank);
  ALWAYS_ASSERT(kCommandListSource, static_cast<int>(taps.size()) >= b.taps);
  double sum = 0.0;
  // The sum runs over the full bank although only half of it is sent, because the gain is that of
  // the mirrored filter.
  for (int i = 0; i < b.taps; ++i) sum += taps[static_cast<size_t>(i)];

  // The bank is symmetric: the instrument mirrors the first half, centre tap
  // included. The header also counts the eight zero words before the taps.
  const int half = (b.taps + 1) / 2;
  std::array<uint32_t, 1 + 8 + 95> block{};
  block[0] = WriteHeader(static_cast<uint32_t>(8 + half), b.reg);
  for (int i = 0; i < half; ++i) {
    // Normalised to unit DC gain in the bank's fixed-point scale; a tap set
    // that sums to 0 or overflows a 32-bit coefficient is a designer fault.
    const double coefficient = std::trunc(taps[static_cast<size_t>(i)] * (1.0 / sum) * b.scale);
    // A NaN or infinite coefficient fails these comparisons as well, so it never reaches the
    // integer cast.
    ALWAYS_ASSERT(kCommandListSource, coefficient >= -2147483648.0 && coefficient <= 2147483647.0);
    block[1 + 8 + i] = static_cast<uint32_t>(static_cast<int32_t>(coefficient));
  }
  PlaceBlock(block.data(), 1 + 8 + half);
}

void CommandList::WriteIQFilter(int bank, const double* taps, int n) {
  WriteIQFilter(bank, std::vector<double>(taps, taps + n));
}

// ------------------------------------------------------------ acquisition

void CommandList::AddInitiateStreamingIQ(uint8_t decimationCode, uint16_t nco, bool flag) {
  // The flag is added as bit 4 of the sub field, so the decimation code must stay below 16. Code 3
  // with the flag gives 0x13 there.
  PlaceWord(Word(kOpStreamingIQ, decimationCode + (flag ? 16u : 0u), nco));
}

void CommandList::AddInitiateStreamingIQHiRes(uint8_t decimationCode, uint64_t tuningWord,
                                              bool flag) {
  // Both halves of the tuning word are in their registers before the command that starts the
  // stream. That command carries the low 16 bits again and marks the high-resolution form with bit
  // 5.
  PlaceRegister(kRegTuningHigh, static_cast<uint32_t>(tuningWord >> 32));
  PlaceRegister(kRegTuningLow, static_cast<uint32_t>(tuningWord));
  constexpr uint32_t kHiResFlag = 0x20;
  PlaceWord(Word(kOpStreamingIQ, decimationCode + (flag ? 16u : 0u) + kHiResFlag,
                 static_cast<uint32_t>(tuningWord)));
}

// Stopping uses the opcode that starts the stream, told apart by its argument.
void CommandList::AddStopStreamingIQ() { PlaceWord(Word(kOpStreamingIQ, 0, 0x0100)); }

void CommandList::AddFetchStreamingIQ() { AddFetchStreamingIQ(1); }

void CommandList::AddFetchStreamingIQ(int n) {
  PlaceRepeated(Word(kOpFetchStreamingIQ, 0, 0), n, true, false);
}

void CommandList::AddFetchAux() { AddFetchAux(1); }

void CommandList::AddFetchAux(int n) { PlaceRepeated(Word(kOpFetchAux, 0, 0), n, false, true); }

void CommandList::AddTHzSweepXfer(uint8_t segment) {
  PlaceRepeated(Word(kOpFetchThzSweep, segment, 0), 1, true, false);
}

void CommandList::AddThzSweepInitFFT() { PlaceWord(Word(kOpInitiateThzSweep, 0, 0)); }

void CommandList::AddInitiateRealTimeSweep(int /*unused*/) {
  PlaceWord(Word(kOpInitiateRtTrace, 0, 0));
}

void CommandList::AddInitiateRealTimeFrameSegment(int segment) {
  PlaceWord(Word(kOpInitiateRtFrameSegment, static_cast<uint32_t>(segment), 0));
}

void CommandList::AddFetchRealTimeSweepSegment(int segment) {
  PlaceWord(Word(kOpFetchRtTrace, static_cast<uint32_t>(segment), 0));
}

// This is the same word as the one AddPad places, and neither method counts a data block for it.
void CommandList::AddFetchRealTimeFrameSegment() { PlaceWord(Word(kOpFetchRtFrame, 0, 0)); }

void CommandList::AddInitiateFullBandIQ(ZrTriggerType type, double timeout) {
  const uint32_t trigger = type == zrTriggerTypeExt ? 1 : type == zrTriggerTypeVideo ? 2 : 0;
  // Time-out in 4.2 ms units, 1..240; a NaN or negative time-out gives 1.
  const double units = std::ceil(timeout / 0.0042);
  // A time-out of 0.1 s is 23.8 units and gives 24. The negated test sends NaN to 1, and the
  // limits come before the cast because a huge double has no defined uint32_t value.
  const uint32_t argument = !(units >= 2.0) ? 1 : units >= 240.0 ? 240 : static_cast<uint32_t>(units);
  PlaceWord(Word(kOpInitiateFullBandIQ, trigger, argument));
}

void CommandList::AddFetchFullBandIQSegment(uint16_t segment) {
  PlaceWord(Word(kOpFetchFullBandIQ, segment, 0));
}

void CommandList::AddDDRCaptureRequest(uint32_t address, uint32_t length, ZrTriggerType type,
                                       uint32_t count, uint32_t value) {
  uint32_t trigger = 0;
  switch (type) {
    case zrTriggerTypeVideo: trigger = 0x80000000; break;
    case zrTriggerTypeExt: trigger = 0x40000000; break;
    case zrTriggerTypeFMT: trigger = 0xC0000000; break;
    default: break;
  }
  // The source is in bits 31-30 and count - 1 in bits 17-0: an external trigger with count 16384
  // gives 0x40003FFF. An immediate trigger ignores count.
  if (type != zrTriggerTypeImm && count != 0) trigger |= (count - 1) & 0x3FFFF;

  // The register holds the length less one, so length must be at least 1; 0 would wrap to
  // 0xFFFFFFFF.
  uint32_t lengthWord = length - 1;
  if (g_ddrDebugMode) {
    lengthWord |= g_ddrDebugIncrement ? 0x80000000 : 0xC0000000;
    // In debug mode the length register is written twice, first with bit 29 set and then, below,
    // without it.
    PlaceRegister(kRegDDRLength, lengthWord | 0x20000000);
  }
  PlaceRegister(kRegDDRLength, lengthWord);
  PlaceRegister(kRegDDRTrigger, trigger);
  PlaceRegister(kRegDDRTriggerValue, value);
  // The capture command follows the registers it depends on. It carries 24 address bits: 0x123456
  // gives 0x17123456.
  PlaceWord(Word(kOpDDRCapture, address >> 16, address));
}

void CommandList::AddDDRRead(uint32_t address) {
  PlaceWord(Word(kOpInitiateDDRRead, address >> 16, address));
  PlaceWord(Word(kOpFetchDDR, 0, 0));
}

void CommandList::AddUpdateAuxFromFX3Hack() {
  // The FX3 answers this request only at the start of a packet.
  if (!packets_.CurrentPacketEmpty()) return;
  // Only the first word is given; the other six are zero and fill up the seven-word command.
  const uint32_t block[7] = {Word(kOpFX3, kFX3StoreSensorData, 0)};
  PlaceBlock(block, 7);
}

void CommandList::AddInitiateCustomModule() { PlaceWord(Word(kOpInitiateCustom, 0, 0)); }

void CommandList::AddFetchCustomData(uint16_t units) {
  PlaceWord(Word(kOpFetchCustom, 0, units));
}

// ------------------------------------------------------- network and FX3

void CommandList::AddFetchUDPDummyData() { AddFetchUDPDummyData(1); }

void CommandList::AddFetchUDPDummyData(int n) {
  PlaceRepeated(Word(kOpFetchUDPDummy, 0, 0), n, false, false);
}

void CommandList::AddSetUDPFragmentation(bool on) { PlaceRegister(kRegUDPMode, on ? 1 : 0); }

// Shares its register with AddSetUDPFragmentation, so each of the two calls undoes the other's
// setting.
void CommandList::AddSetEnableFlashReadOverUDP() { PlaceRegister(kRegUDPMode, 2); }

void CommandList::AddReadFlashOverUDP(uint16_t page) {
  // The page request comes first, then the fetch that brings its data back.
  PlaceWord(Word(kOpReadFlashOverUDP, 0, page));
  PlaceWord(Word(kOpFetchFlashOverUDP, 0, 0));
}

void CommandList::AddStartLoopCommand(uint16_t repeats) {
  PlaceWord(Word(kOpStartLoop, 0, repeats));
  PlaceWord(kNopWord);
}

void CommandList::AddStopLoopCommand() {
  PlaceWord(Word(kOpStopLoop, 0, 0));
  PlaceWord(kNopWord);
  // The same word as AddWait(0x4000): the list waits that many clocks after the loop's end.
  PlaceWord(Word(0, 0, 0x4000));
}

void CommandList::AddUnloadFx3() {
  // The payload bytes count up from 4, their own position in the command.
  std::array<uint32_t, 32> block;
  block[0] = Word(kOpFX3, kFX3Unload, 0);
  // Word 1 is 0x07060504 and word 31 is 0x7F7E7D7C, which makes a command of 128 bytes.
  for (uint32_t j = 1; j < block.size(); ++j) {
    const uint32_t b = 4 * j;
    block[j] = b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24;
  }
  PlaceBlock(block.data(), static_cast<int>(block.size()));
}

void CommandList::AddBootFPGA() { PlaceWord(Word(kOpFX3, kFX3BootFPGA, 0x4000)); }

void CommandList::AddGetBootVersion() { PlaceWord(Word(kOpFX3, kFX3BootVersion, 0)); }

void CommandList::AddReadFlashPage(uint16_t page) { PlaceWord(Word(kOpFX3, kFX3ReadPage, page)); }

// Places the erase request alone; waiting for it is a command of its own, AddWaitForErasePage.
void CommandList::AddEraseFlashPage(uint16_t page) {
  PlaceWord(Word(kOpFX3, kFX3ClearPage, page));
}

void CommandList::AddWaitForErasePage() { PlaceWord(Word(kOpFX3, kFX3WaitErase, 0)); }

void CommandList::AddWriteFlashPage(uint16_t page, const uint8_t* data) {
  std::array<uint32_t, 1 + kFlashPageBytes / 4> block;
  block[0] = Word(kOpFX3, kFX3WritePage, page);
  // A full page is always copied, so data must hold 1024 bytes even when fewer matter.
  std::memcpy(&block[1], data, kFlashPageBytes);
  PlaceBlock(block.data(), static_cast<int>(block.size()));
}

// ------------------------------------------------------------ power states

void CommandList::AddPowerOnCommands() {
  // The words go in as one block, so the power sequence isn't spread over two packets; standby and
  // sleep do the same.
  const auto words = PowerManagement::ConfigOn();
  PlaceBlock(words.data(), PowerManagement::kWords);
}

void CommandList::AddStandbyCommands() {
  const auto words = PowerManagement::ConfigStandby();
  PlaceBlock(words.data(), PowerManagement::kWords);
}

void CommandList::AddSleepCommands() {
  const auto words = PowerManagement::ConfigSleep();
  PlaceBlock(words.data(), PowerManagement::kWords);
}

}  // namespace zr
