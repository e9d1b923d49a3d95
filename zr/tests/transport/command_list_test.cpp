/*
 * Pins down the exact 32-bit words a CommandList produces: packets of 512 words whose last four
 * stay reserved, the counts of fetched blocks kept per packet, and the encodings of registers,
 * filters, windows and masks. A test builds a list, calls the builders under test and copies the
 * words back, either one whole packet through PacketWords or everything up to the write offset
 * through Written. The parameterised cases compare complete word sequences, so a surplus word
 * fails as surely as a wrong one. The DDR debug switch lives outside the lists, so the test that
 * turns it on also turns it off. The last tests read back the text listing of a packet.
 */
#include "zr/core/transport/command_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "dsp/types.h"
#include "zr/core/transport/power_management.h"

namespace zr_test {

using namespace zr;

namespace {

// Fills every packet word that no builder has written. AddWait(n) writes n itself as the word, so
// the tests wait for 2 clocks or more to tell a written word from filling.
constexpr uint32_t kNop = 0x00000001;

// Copies the full packet, reserved tail included, so the words stay valid when the list grows or
// is cleared afterwards.
std::vector<uint32_t> PacketWords(const CommandList& list, int packet) {
  std::vector<uint32_t> words(512);
  std::memcpy(words.data(), list.GetCommandPtr(packet), 2048);
  return words;
}

// Words written since the start of packet 0 up to the write offset.
std::vector<uint32_t> Written(const CommandList& list) {
  // The write offset counts bytes, hence the division by 4. With a second packet open, the copy
  // would also contain the NOP filling and tail of the first.
  std::vector<uint32_t> words(static_cast<size_t>(list.WriteOffset() / 4));
  std::memcpy(words.data(), list.BufferPtr(), words.size() * 4);
  return words;
}

using Words = std::vector<uint32_t>;

TEST(CommandListPackets, NewListIsOnePacketOfNops) {
  const CommandList list;
  ASSERT_EQ(list.GetCommandCount(), 1);
  EXPECT_EQ(list.Vector().size(), 2048u);
  for (uint32_t w : PacketWords(list, 0)) EXPECT_EQ(w, kNop);
  EXPECT_EQ(list.GetXferCount(0), 0u);
  EXPECT_EQ(list.GetAuxPacketCount(0), 0u);
  EXPECT_EQ(list.GetCurrent8kXferCount(), 0u);
  // The remaining count includes the four reserved words: 512 here, although only 508 can be
  // written.
  EXPECT_EQ(list.WordsRemainingInCurrentCommand(), 512);
}

// The usable part is 512 - 4 = 508 words. Filling it does not open a packet yet; the next word
// does, so a list that ends exactly full has no empty packet behind it.
TEST(CommandListPackets, SingleWordsFillAPacketUpToTheReservedTail) {
  CommandList list;
  for (int i = 0; i < 508; ++i) list.AddWait(2);
  EXPECT_EQ(list.GetCommandCount(), 1);
  EXPECT_EQ(list.WordsRemainingInCurrentCommand(), 4);

  list.AddWait(3);
  ASSERT_EQ(list.GetCommandCount(), 2);
  const Words first = PacketWords(list, 0);
  for (int i = 0; i < 508; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], 2u);
  // The reserved tail keeps its NOPs even though a further word was waiting to be placed.
  for (int i = 508; i < 512; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], kNop) << i;
  const Words second = PacketWords(list, 1);
  EXPECT_EQ(second[0], 3u);
  EXPECT_EQ(second[1], kNop);
}

// With 507 words written, a block of two would end at 509, beyond the usable 508. The whole block
// moves on and place 507 stays a NOP, so a header is never parted from its values.
TEST(CommandListPackets, ABlockIsNeverSplitAcrossPackets) {
  CommandList list;
  for (int i = 0; i < 507; ++i) list.AddWait(2);
  list.AddConfigMemoryWriteWord(0x1A0, 0xABCD);  // two words, one place left
  ASSERT_EQ(list.GetCommandCount(), 2);
  EXPECT_EQ(PacketWords(list, 0)[507], kNop);
  EXPECT_EQ(PacketWords(list, 1)[0], 0x040101A0u);
  EXPECT_EQ(PacketWords(list, 1)[1], 0xABCDu);

  // The largest block fills a fresh packet exactly; one word more is refused.
  CommandList full;
  std::vector<uint32_t> block(508, 7);
  full.AddRawWords(block.data(), 508);
  EXPECT_EQ(full.GetCommandCount(), 1);
  // A block of 509 words would not fit even an empty packet, so moving on cannot help and the call
  // must end the process. The death check runs in a child process, which leaves this one running.
  EXPECT_DEATH(full.AddRawWords(std::vector<uint32_t>(509, 7).data(), 509), "");
}

// Data and aux blocks are counted separately for each packet, one per fetch word; the current 8k
// count is their sum for the open packet, here 3 + 1 = 4. Zero and negative counts append no word
// and change no count.
TEST(CommandListPackets, FetchWordsCountTheBlocksOfTheirPacket) {
  CommandList list;
  list.AddFetchStreamingIQ(3);
  list.AddFetchAux(1);
  list.AddFetchStreamingIQ(0);   // nothing
  list.AddFetchAux(-2);          // nothing
  list.AddFetchRealTimeFrameSegment();  // sized by its engine, not counted
  EXPECT_EQ(list.GetXferCount(0), 3u);
  EXPECT_EQ(list.GetAuxPacketCount(0), 1u);
  EXPECT_EQ(list.GetCurrent8kXferCount(), 4u);
  EXPECT_EQ(Written(list), (Words{0x23000000, 0x23000000, 0x23000000, 0x24000000, 0x21000000}));

  list.GotoNextCommandPacket();
  // Counts as one data block whatever its argument: 5 still adds 1.
  list.AddTHzSweepXfer(5);
  list.AddFetchAux();
  EXPECT_EQ(list.GetXferCount(1), 1u);
  EXPECT_EQ(list.GetAuxPacketCount(1), 1u);
  EXPECT_EQ(list.GetXferCount(0), 3u);
  // Totals run over both packets, data 3 + 1 and aux 1 + 1, while the current count below covers
  // packet 1 alone.
  EXPECT_EQ(list.GetTotalXferCount(), 4u);
  EXPECT_EQ(list.GetTotalAuxCount(), 2u);
  EXPECT_EQ(list.GetCurrent8kXferCount(), 2u);
}

// Each fetch word is placed and counted on its own. After 507 waits the first takes the last
// usable place of packet 0 and the second opens packet 1, so a count always matches the words its
// packet holds.
TEST(CommandListPackets, FetchCountGoesToThePacketThatHoldsTheWord) {
  CommandList list;
  for (int i = 0; i < 507; ++i) list.AddWait(2);
  list.AddFetchStreamingIQ(2);  // the second word spills into packet 1
  EXPECT_EQ(list.GetXferCount(0), 1u);
  EXPECT_EQ(list.GetXferCount(1), 1u);
}

// The request must start its packet. With one word already written the call appends nothing, and
// the offset stays at 4 bytes.
TEST(CommandListPackets, SensorRequestOnlyIntoAnEmptyPacket) {
  CommandList list;
  list.AddWait(2);
  list.AddUpdateAuxFromFX3Hack();
  EXPECT_EQ(list.WriteOffset(), 4);

  list.GotoNextCommandPacket();
  list.AddUpdateAuxFromFX3Hack();
  const Words second = PacketWords(list, 1);
  // The request is seven words, 0xFF530000 and six zeros; the NOP at index 7 shows where it ends.
  EXPECT_EQ((Words(second.begin(), second.begin() + 8)),
            (Words{0xFF530000, 0, 0, 0, 0, 0, 0, kNop}));
}

// Pruning takes away a last packet only while nothing has been written to it. Afterwards the write
// position stands at the end of packet 0, so the next word opens a new packet instead of using the
// space left in the first.
TEST(CommandListPackets, PruneRemovesOnlyAnUntouchedLastPacket) {
  CommandList list;
  list.AddWait(2);
  list.GotoNextCommandPacket();
  list.PruneLastCommand();
  EXPECT_EQ(list.GetCommandCount(), 1);
  list.AddWait(4);  // a fresh packet, not the rest of the first
  EXPECT_EQ(list.GetCommandCount(), 2);
  EXPECT_EQ(PacketWords(list, 1)[0], 4u);
  // The last packet now holds a wait, so this call must leave it alone.
  list.PruneLastCommand();
  EXPECT_EQ(list.GetCommandCount(), 2);
}

TEST(CommandListPackets, ClearAndCopy) {
  CommandList list;
  list.AddFetchAux(2);
  list.GotoNextCommandPacket();
  list.AddWait(9);
  // Taken before Clear, so the checks below show that the copy has its own words, counts and write
  // position.
  const CommandList copy(list);
  list.Clear();
  EXPECT_EQ(list.GetCommandCount(), 1);
  EXPECT_EQ(list.GetTotalAuxCount(), 0u);
  EXPECT_EQ(PacketWords(list, 0)[0], kNop);
  ASSERT_EQ(copy.GetCommandCount(), 2);
  EXPECT_EQ(copy.GetAuxPacketCount(0), 2u);
  EXPECT_EQ(PacketWords(copy, 1)[0], 9u);
  // One whole packet of 2048 bytes plus the single wait word; moving on counts the unused rest of
  // packet 0.
  EXPECT_EQ(copy.WriteOffset(), 2048 + 4);
}

// One case per word builder: the exact words it appends to an empty list.
struct WordCase {
  // Also becomes the test's name, so it must be unique in the suite and made of letters, digits
  // and underscores only.
  const char* name;
  // A plain function pointer takes only lambdas without captures, so data a case needs must have
  // static storage, as kSpiValues has.
  void (*build)(CommandList&);
  Words expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class CommandWords : public testing::TestWithParam<WordCase> {};

TEST_P(CommandWords, AppendsExactly) {
  CommandList list;
  GetParam().build(list);
  EXPECT_EQ(Written(list), GetParam().expected);
}

const uint32_t kSpiValues[3] = {0x11, 0, 0x22};

// A register write starts with a header of 04, the number of values and the address: three values
// at 0x1A0 give 0x040301A0. Longer actions are several such writes followed by their command word,
// as in DDRCapture, where the length goes out as 1000 - 1 = 999.
INSTANTIATE_TEST_SUITE_P(
    Encoder, CommandWords,
    testing::Values(
        WordCase{"Wait", [](CommandList& l) { l.AddWait(0x90); }, {0x00000090}},
        WordCase{"Pad", [](CommandList& l) { l.AddPad(2); }, {0x21000000, 0x21000000}},
        WordCase{"MemoryWrite",
                 [](CommandList& l) { l.AddConfigMemoryWrite(3, 0x1A0, kSpiValues); },
                 {0x040301A0, 0x11, 0, 0x22}},
        WordCase{"GPIOState", [](CommandList& l) { l.AddSetGPIOState(0x3FF); }, {0x040101A0, 0x3FF}},
        WordCase{"SPIData", [](CommandList& l) { l.AddWriteSPIData(0xCAFE); }, {0x040101A2, 0xCAFE}},
        WordCase{"FanThreshold", [](CommandList& l) { l.AddSetFanThreshold(85, true); },
                 {0x0401002A, 0x00010205}},
        WordCase{"FanThresholdOff", [](CommandList& l) { l.AddSetFanThreshold(10, false); },
                 {0x0401002A, 406}},
        WordCase{"References",
                 [](CommandList& l) { l.AddSetReferences(zrTrue, zrReferenceExternal, zrFalse, 0x1234); },
                 {0x0401002E, 0x12340007}},
        WordCase{"ReferencesGPS",
                 [](CommandList& l) { l.AddSetReferences(zrFalse, zrReferenceInternal, zrTrue, 0); },
                 {0x0401002E, 0x0000000C}},
        WordCase{"SegIQTriggers",
                 [](CommandList& l) {
                   // Both edges share address 0x36. The external edge alone gives 2 when falling,
                   // as the next case shows, and the two falling edges together give 6.
                   l.AddConfigureSegIQTriggers(zrTriggerEdgeFalling, zrTriggerEdgeFalling);
                 },
                 {0x04010036, 6}},
        WordCase{"ExtTriggerEdge",
                 [](CommandList& l) { l.AddConfigureExternalTriggerEdge(zrTriggerEdgeFalling); },
                 {0x04010036, 2}},
        WordCase{"DDRVideoLevel", [](CommandList& l) { l.AddConfigureDDRVideoTriggerLevel(1.0f); },
                 {0x04010002, 0x3F800000}},
        WordCase{"ThzConfigure", [](CommandList& l) { l.AddThzSweepConfigure(12); },
                 {0x04010030, 12, 0x04010034, 0x00040005}},
        WordCase{"RealTime",
                 [](CommandList& l) { l.AddConfigureRealTime({1, 2, 3, 4, 5}); },
                 {0x04050030, 1, 2, 3, 4, 5}},
        WordCase{"DisableRealTime", [](CommandList& l) { l.AddDisableRealTime(); },
                 {0x04010034, 0}},
        WordCase{"StreamingIQ",
                 [](CommandList& l) { l.AddInitiateStreamingIQ(3, 0x1234, true); }, {0x13131234}},
        WordCase{"StreamingIQHiRes",
                 [](CommandList& l) { l.AddInitiateStreamingIQHiRes(3, 0x0123456789ABCDEFull, false); },
                 {0x04010022, 0x01234567, 0x04010023, 0x89ABCDEF, 0x1323CDEF}},
        WordCase{"StopStreaming", [](CommandList& l) { l.AddStopStreamingIQ(); }, {0x13000100}},
        WordCase{"RealTimeWords",
                 [](CommandList& l) {
                   // The argument leaves no trace in the word, which is 0x10000000 here for 99.
                   l.AddInitiateRealTimeSweep(99);
                   // Only the low byte of the segment number is kept: 0x105 becomes 05 in bits
                   // 23-16.
                   l.AddInitiateRealTimeFrameSegment(0x105);
                   l.AddFetchRealTimeSweepSegment(7);
                   l.AddThzSweepInitFFT();
                 },
                 {0x10000000, 0x11050000, 0x20070000, 0x15000000}},
        WordCase{"FullBandVideoNoTimeout",
                 [](CommandList& l) { l.AddInitiateFullBandIQ(zrTriggerTypeVideo, 0.0); },
                 {0x12020001}},
        WordCase{"FullBandExternalLongTimeout",
                 [](CommandList& l) { l.AddInitiateFullBandIQ(zrTriggerTypeExt, 2.0); },
                 {0x120100F0}},
        WordCase{"FullBandTimeoutRoundsUp",
                 [](CommandList& l) { l.AddInitiateFullBandIQ(zrTriggerTypeImm, 0.01); },
                 {0x12000003}},
        WordCase{"FullBandNaNTimeout",
                 [](CommandList& l) {
                   // NaN ends up as 1, the same count a timeout of zero gives. In the cases above,
                   // 0.01 rounds up to 3, while 2.0 is held at 0xF0 = 240 instead of growing in
                   // proportion.
                   l.AddInitiateFullBandIQ(zrTriggerTypeImm, std::numeric_limits<double>::quiet_NaN());
                 },
                 {0x12000001}},
        WordCase{"FullBandSegment", [](CommandList& l) { l.AddFetchFullBandIQSegment(0x1FF); },
                 {0x22FF0000}},
        WordCase{"DDRCapture",
                 [](CommandList& l) { l.AddDDRCaptureRequest(0x123456, 1000, zrTriggerTypeVideo, 0, 7); },
                 {0x04010026, 999, 0x04010027, 0x80000000, 0x04010028, 7, 0x17123456}},
        WordCase{"DDRCaptureExternalCount",
                 [](CommandList& l) { l.AddDDRCaptureRequest(0, 16, zrTriggerTypeExt, 5, 0); },
                 {0x04010026, 15, 0x04010027, 0x40000004, 0x04010028, 0, 0x17000000}},
        WordCase{"DDRCaptureImmediateIgnoresCount",
                 [](CommandList& l) { l.AddDDRCaptureRequest(0, 16, zrTriggerTypeImm, 5, 0); },
                 {0x04010026, 15, 0x04010027, 0, 0x04010028, 0, 0x17000000}},
        WordCase{"DDRRead", [](CommandList& l) { l.AddDDRRead(0xAB123456); },
                 {0x16123456, 0x26000000}},
        WordCase{"Custom",
                 [](CommandList& l) {
                   l.AddInitiateCustomModule();
                   l.AddFetchCustomData(127);
                 },
                 {0x18000000, 0x2800007F}},
        WordCase{"UDP",
                 [](CommandList& l) {
                   l.AddFetchUDPDummyData(2);
                   l.AddSetUDPFragmentation(true);
                   // Writes the same address as the call before, 1 there and 2 here; the list
                   // keeps both writes in order and does not merge them.
                   l.AddSetEnableFlashReadOverUDP();
                   // Appends two words, the request carrying the length (1024 = 0x400) and the
                   // fetch word for the reply.
                   l.AddReadFlashOverUDP(1024);
                 },
                 {0x2F000000, 0x2F000000, 0x04010001, 1, 0x04010001, 2, 0x1E000400, 0x2E000000}},
        WordCase{"Loop",
                 [](CommandList& l) {
                   l.AddStartLoopCommand(100);
                   // The stop word is followed by a NOP and 0x4000, which in the wait format means
                   // 16384 clocks.
                   l.AddStopLoopCommand();
                 },
                 {0x50000064, kNop, 0x51000000, kNop, 0x00004000}},
        WordCase{"FX3",
                 [](CommandList& l) {
                   // These words have FF as their top byte and the command in the next; the flash
                   // commands carry the page number in the low 16 bits.
                   l.AddBootFPGA();
                   l.AddGetBootVersion();
                   l.AddReadFlashPage(5);
                   l.AddEraseFlashPage(6);
                   l.AddWaitForErasePage();
                 },
                 {0xFFFB4000, 0xFFFF0000, 0xFFFD0005, 0xFFFC0006, 0xFFF90000}},
        WordCase{"DisableGPIOSwitching", [](CommandList& l) { l.AddDisableGPIOSwitching(); },
                 [] {
                   // One header and 64 zeros: the count byte 0x40 covers the whole table at 0x200,
                   // the address where the switching entries are written.
                   Words w(65, 0);
                   w[0] = 0x04400200;
                   return w;
                 }()}),
    [](const testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

// An entry holds the GPIO byte in bits 31-24, a valid flag in bit 23, a last flag in bit 22 and
// the count below. Entry 1 is 0x02000000 + 0x800000 + 0x3FFFFE = 0x02BFFFFE; only entry 2 also has
// bit 22 set.
TEST(CommandWordBlocks, GPIOSwitchingTableMarksValidAndLastEntries) {
  GPIOSwitchState state;
  state.enabled = true;
  state.count = 3;
  state.gpio[0] = 0x01;
  state.gpio[1] = 0x02;
  state.gpio[2] = 0xFF;
  state.counts[0] = 1;
  state.counts[1] = 0x3FFFFE;
  state.counts[2] = 0xFFC00005;  // only the 22-bit field reaches the word
  CommandList list;
  list.AddSetGPIOSwitching(state);
  EXPECT_EQ(Written(list), (Words{0x04030200, 0x01800001, 0x02BFFFFE, 0xFFC00005}));

  // A disabled state appends nothing, not even a header, although its count is still 3.
  state.enabled = false;
  CommandList disabled;
  disabled.AddSetGPIOSwitching(state);
  EXPECT_EQ(disabled.WriteOffset(), 0);
}

// The block is 32 words, or 128 bytes. After the command word each byte holds its own position, so
// bytes 4 to 7 read as 0x07060504 in little-endian order and the last word ends with 0x7F = 127.
TEST(CommandWordBlocks, UnloadPayloadCountsItsOwnBytePositions) {
  CommandList list;
  list.AddUnloadFx3();
  const Words w = Written(list);
  ASSERT_EQ(w.size(), 32u);
  EXPECT_EQ(w[0], 0xFFFA0000u);
  EXPECT_EQ(w[1], 0x07060504u);
  EXPECT_EQ(w[31], 0x7F7E7D7Cu);
}

// The command word and 1024 / 4 = 256 data words must share a packet, so the block leaves the rest
// of packet 0 unused. The last word holds bytes 1020 to 1023, whose values wrap to FC to FF.
TEST(CommandWordBlocks, FlashPageIsOneBlockOf257Words) {
  std::array<uint8_t, 1024> page;
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
  CommandList list;
  for (int i = 0; i < 300; ++i) list.AddWait(2);
  list.AddWriteFlashPage(0x1234, page.data());
  ASSERT_EQ(list.GetCommandCount(), 2);  // 300 + 257 words do not fit one packet
  const Words second = PacketWords(list, 1);
  EXPECT_EQ(second[0], 0xFFFE1234u);
  EXPECT_EQ(second[1], 0x03020100u);
  EXPECT_EQ(second[256], 0xFFFEFDFCu);
  EXPECT_EQ(second[257], kNop);
}

// The sequences share one shape: four values at 0x150, two at 0x110, one at 0x34, a NOP after each
// write and a wait at the end.
TEST(CommandWordBlocks, PowerStateSequences) {
  const Words on = {0x04040150, 0x000F4219, 0x54000A20, 0x30123700, 0x002A0055, kNop, 0x04020110,
                    0xCA,       0xCA,       kNop,       0x04010034, 0x01000000, kNop, 0x90};
  Words standby = {0x04040150, 0x000FC019, 0x54000A20, 0x30181700, 0x002A0055, kNop, 0x04020110,
                   0xA4,       0xA4,       kNop,       0x04010034, 0x01000008, kNop, 0x90};
  // Sleep differs from standby only in its final wait, 0x400 clocks instead of 0x90, and power-off
  // sends the same words as sleep.
  Words sleep = standby;
  sleep.back() = 0x400;

  const auto build = [](void (CommandList::*add)()) {
    CommandList list;
    (list.*add)();
    return Written(list);
  };
  EXPECT_EQ(build(&CommandList::AddPowerOnCommands), on);
  EXPECT_EQ(build(&CommandList::AddStandbyCommands), standby);
  EXPECT_EQ(build(&CommandList::AddSleepCommands), sleep);
  EXPECT_EQ(build(&CommandList::AddPowerOffCommands), sleep);
}

// ------------------------------------------------------------ FIR words

std::array<Cplx32f, 63> PassThroughTaps() {
  // Tap 31 is the middle of 63. Real and imaginary parts are encoded as two separate sets of
  // coefficients, so both must be 1 for both to pass through.
  std::array<Cplx32f, 63> taps{};
  taps[31] = {1.0f, 1.0f};
  return taps;
}

// The 64 coefficient words as 128 half-words. Real parts fill 0 to 63 and imaginary parts 64 to
// 127, with tap n at n + 1 in its half; places 0 and 64 stay zero.
struct FIRWords {
  uint32_t mode;
  uint32_t highBits;
  std::array<uint16_t, 128> halves;
};

// Checks the fixed frame around the coefficients, four values at 0x3C and then 64 at 0x40, and
// returns the parts that vary. It uses EXPECT because ASSERT cannot be used in a function that
// returns a value. The pointer must lead to 63 taps.
FIRWords EncodeFIR(int band, int path, const Cplx32f* taps, bool isZR90) {
  CommandList list;
  list.AddFIRCoeffs(band, path, taps, isZR90);
  const Words w = Written(list);
  EXPECT_EQ(w.size(), 5u + 65u);
  EXPECT_EQ(w[0], 0x0404003Cu);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], 0u);
  EXPECT_EQ(w[5], 0x04400040u);
  FIRWords f{w[1], w[2], {}};
  for (int k = 0; k < 64; ++k) {
    // The low half of a word holds the earlier coefficient.
    f.halves[2 * k] = static_cast<uint16_t>(w[6 + k]);
    f.halves[2 * k + 1] = static_cast<uint16_t>(w[6 + k] >> 16);
  }
  return f;
}

// A tap is scaled by 131071, so 1.0 becomes 0x1FFFF. The low 16 bits go to the half-words at 31 +
// 1 = 32 and 64 + 32 = 96; bits 17-16, here 01, go to the separate word at bits 9-8 for the real
// part and 3-2 for the imaginary part, giving 0x104.
TEST(FIRCoefficients, PassThroughTapsCarryTheirHighBitsApart) {
  const auto taps = PassThroughTaps();
  const FIRWords f = EncodeFIR(0, 0, taps.data(), false);
  EXPECT_EQ(f.highBits, 0x104u);
  for (int h = 0; h < 128; ++h) {
    EXPECT_EQ(f.halves[static_cast<size_t>(h)], (h == 32 || h == 96) ? 0xFFFF : 0) << h;
  }
}

// Scaled values are cut towards zero, not rounded: 32767.75 becomes 32767 and 2.5 becomes 2. The
// -131071 of tap 30 is 0x20001 in 18 bits, so its half-word is 1 and its high bits are 10.
TEST(FIRCoefficients, ChannelsAndCentreTaps) {
  std::array<Cplx32f, 63> taps{};
  taps[0] = {0.25f, -0.25f};    // 32767.75 -> 32767; -32767
  taps[30] = {-1.0f, 0.6f};     // -131071 (bits 17-16 = 10); 78642 = 0x13332 (01)
  taps[62] = {0.0f, 2.5f / 131071.0f};
  const FIRWords f = EncodeFIR(0, 0, taps.data(), false);
  EXPECT_EQ(f.halves[1], 32767);
  EXPECT_EQ(f.halves[65], static_cast<uint16_t>(-32767));
  EXPECT_EQ(f.halves[31], static_cast<uint16_t>(-131071));
  EXPECT_EQ(f.halves[95], 0x3332);
  EXPECT_EQ(f.halves[127], 2);
  EXPECT_EQ(f.halves[0], 0);
  EXPECT_EQ(f.halves[64], 0);
  EXPECT_EQ(f.highBits, (2u << 6) | 1u);  // r30 in bits 7-6, q30 in bits 1-0
}

// In these cases the path matters only for bands 0 and -1, where path 1 adds 8 to the mode (4 to
// 12, 0 to 8). Bands 4 and 5 give 11 with isZR90 set; band 4 without it and band 6 with it give 9.
TEST(FIRCoefficients, ModeWordFromBandAndPath) {
  const struct {
    int band, path;
    bool isZR90;
    uint32_t mode;
  } cases[] = {{1, 0, false, 9}, {3, 1, false, 9},  {0, 0, false, 4}, {0, 1, false, 12},
               {-1, 0, false, 0}, {-1, 1, false, 8}, {4, 0, true, 11}, {5, 1, true, 11},
               {4, 0, false, 9}, {6, 0, true, 9}};
  const auto taps = PassThroughTaps();
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFIR(c.band, c.path, taps.data(), c.isZR90).mode, c.mode)
        << c.band << " " << c.path << " " << c.isZR90;
  }
}

TEST(FIRCoefficients, TapsThatDoNotFitFallBackToPassThrough) {
  const auto passThrough = EncodeFIR(0, 0, PassThroughTaps().data(), false);
  // Outer taps must fit 16 signed bits and centre taps 18. Scaled by 131071, -0.26 is about
  // -34078, below -32768, and 1.01 is about 132381, above 131071.
  const struct {
    const char* what;
    int tap;
    Cplx32f value;
  } cases[] = {
      {"outer tap of 0.5 needs 17 bits", 0, {0.5f, 0.0f}},
      {"negative outer tap", 40, {0.0f, -0.26f}},
      {"centre tap beyond 18 bits", 31, {1.01f, 0.0f}},
      {"NaN", 10, {std::numeric_limits<float>::quiet_NaN(), 0.0f}},
      {"infinity", 32, {0.0f, std::numeric_limits<float>::infinity()}},
  };
  for (const auto& c : cases) {
    std::array<Cplx32f, 63> taps{};
    taps[5] = {0.1f, 0.1f};  // a valid tap of the rejected set must not be sent either
    taps[static_cast<size_t>(c.tap)] = c.value;
    const FIRWords f = EncodeFIR(0, 0, taps.data(), false);
    EXPECT_EQ(f.highBits, passThrough.highBits) << c.what;
    // Had tap 5 been kept, half-words 6 and 70 would hold 13107 instead of 0.
    EXPECT_EQ(f.halves, passThrough.halves) << c.what;
  }
}

// ------------------------------------------------------ I/Q filter banks

TEST(IQFilterBank, HeaderZerosAndHalfTheNormalisedTaps) {
  // The header's count covers eight zeros and half the taps: for bank 1 that is 8 + 95 = 103 =
  // 0x67. Bank 1 scales by 2^19, the others by 2^18.
  const struct {
    int bank;
    int taps;
    uint32_t header;
    double scale;
  } banks[] = {{1, 189, 0x04670478, 524288.0},
               {2, 79, 0x04300578, 262144.0},
               {3, 159, 0x04580678, 262144.0},
               {4, 159, 0x04580778, 262144.0}};
  for (const auto& b : banks) {
    // A triangle, so that the mirrored half is distinguishable from the rest.
    std::vector<double> taps(static_cast<size_t>(b.taps) + 5, 100.0);  // extra taps are ignored
    // The sum runs over all taps of the bank, although only half are sent. For bank 2 the triangle
    // 1 to 40 to 1 adds up to 1600.
    double sum = 0.0;
    for (int i = 0; i < b.taps; ++i) {
      taps[static_cast<size_t>(i)] = 1.0 + std::min(i, b.taps - 1 - i);
      sum += taps[static_cast<size_t>(i)];
    }
    CommandList list;
    list.WriteIQFilter(b.bank, taps);
    const Words w = Written(list);
    // The lengths are odd, so the half includes the centre tap: 79 taps give 40 words. The rest
    // mirrors them and is not sent.
    const int half = (b.taps + 1) / 2;
    ASSERT_EQ(w.size(), static_cast<size_t>(1 + 8 + half)) << b.bank;
    EXPECT_EQ(w[0], b.header);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(w[static_cast<size_t>(i)], 0u);
    for (int i = 0; i < half; ++i) {
      // Multiplies by the reciprocal of the sum first and by the scale second; another order could
      // differ in the last bit and truncate to a neighbouring integer. The centre of bank 2 is 40
      // / 1600 * 262144 = 6553.6, sent as 6553.
      const auto expected =
          static_cast<int32_t>(std::trunc(taps[static_cast<size_t>(i)] * (1.0 / sum) * b.scale));
      EXPECT_EQ(static_cast<int32_t>(w[9 + static_cast<size_t>(i)]), expected) << b.bank << " " << i;
    }

    // The pointer form takes its length from the caller and must give the same words as the vector
    // form.
    CommandList fromPointer;
    fromPointer.WriteIQFilter(b.bank, taps.data(), b.taps);
    EXPECT_EQ(Written(fromPointer), w);
  }
}

// -------------------------------------------------- windows and masks

TEST(WindowAndMask, WholeBlocksOnly) {
  std::vector<int> window(100);
  for (size_t i = 0; i < window.size(); ++i) window[i] = static_cast<int>(i) - 50;
  CommandList list;
  list.AddFFTWindow(window.data(), 100);
  Words w = Written(list);
  // A window goes out in blocks of 64 values, so 100 values give one header and 64 words, and the
  // last 36 are dropped. The final word is window[63] = 63 - 50 = 13.
  ASSERT_EQ(w.size(), 65u);
  EXPECT_EQ(w[0], 0x04402000u);
  EXPECT_EQ(static_cast<int32_t>(w[1]), -50);
  EXPECT_EQ(static_cast<int32_t>(w[64]), 13);

  // One value short of a block: no header is written either.
  CommandList small;
  small.AddFFTWindow(window.data(), 63);
  EXPECT_EQ(small.WriteOffset(), 0);

  // Mask values widen to 32 bits with their sign, so -1 becomes 0xFFFFFFFF. Value 32 opens the
  // second block, whose address is 0x20 further on.
  std::vector<short> mask(70, -1);
  mask[32] = 300;
  CommandList masked;
  masked.AddFFTMask(mask);
  w = Written(masked);
  ASSERT_EQ(w.size(), 66u);  // two blocks of 32, the last 6 values are not sent
  EXPECT_EQ(w[0], 0x04208000u);
  EXPECT_EQ(w[1], 0xFFFFFFFFu);
  EXPECT_EQ(w[33], 0x04208020u);
  EXPECT_EQ(w[34], 300u);
}

// --------------------------------------------------------- DDR debug

TEST(DDRCapture, DebugModeWritesTheLengthTwice) {
  const struct {
    bool increment;
    uint32_t flags;
  } cases[] = {{true, 0x80000000}, {false, 0xC0000000}};
  for (const auto& c : cases) {
    EnableDDRDebugMode(true, c.increment);
    CommandList list;
    list.AddDDRCaptureRequest(0x000100, 1000, zrTriggerTypeImm, 0, 0);
    // The switch acts on lists while a request is being built, so it goes off before the first
    // assertion can leave the test and carry debug mode into later ones.
    EnableDDRDebugMode(false, false);
    const Words w = Written(list);
    ASSERT_EQ(w.size(), 9u);
    // Debug mode makes the request 9 words instead of 7. The first length also has bit 29 set, the
    // second has only the flags chosen by the increment setting.
    EXPECT_EQ(w[1], 999u | c.flags | 0x20000000u);
    EXPECT_EQ(w[3], 999u | c.flags);
    EXPECT_EQ(w[8], 0x17000100u);
  }
}

// ----------------------------------------------------------- listing

TEST(CommandListing, OneLinePerCommandWithRegisterValues) {
  CommandList list;
  list.AddSetFanThreshold(85, true);
  list.AddWait(5);
  list.AddFetchAux();
  list.AddEraseFlashPage(7);
  list.AddInitiateStreamingIQ(2, 300, false);
  // A pad word is 0x21000000, the same word as a real-time frame fetch, so the listing shows it as
  // XFER RT FRAME.
  list.AddPad(1);
  list.AddInitiateCustomModule();
  const std::string path =
      (std::filesystem::path(testing::TempDir()) / "zr_command_listing.txt").string();
  list.DumpCommandsToFile(path, true);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Removed before the assertions, since a failing ASSERT_GE returns at once and would leave the
  // file behind.
  std::remove(path.c_str());
  const std::vector<std::string> head = {
      "WRITE TO MEMORY: ADDR = 42, Size = 1",
      "\tWord 0: (Hex)10205 (Dec)66053",
      "WAIT CLOCKS = 5",
      "XFER AUX DATA",
      "FX3 COMMAND: CLEAR FLASH PAGE 7",
      "INITIALIZE STREAMING IQ: DEC = 2, NCO = 300",
      "XFER RT FRAME",
      "UNKNOWN COMMAND: CMD = 24",
      "NOP"};
  // Must stop the test on failure, because the next check reads nine lines from the start.
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), head);
  // Every remaining word of the packet, reserved tail included, is a NOP line.
  EXPECT_EQ(lines.size(), 2 + 6 + (512 - 8));
}

// The folder does not exist, so the file cannot be opened; the call must return normally and
// create nothing.
TEST(CommandListing, UnopenablePathWritesNothing) {
  const CommandList list;
  list.DumpCommandsToFile("/nonexistent-folder/listing.txt", false);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/listing.txt"));
}

}  // namespace

}  // namespace zr_test
