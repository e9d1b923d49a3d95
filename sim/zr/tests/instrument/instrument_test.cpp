// The run program's command parser against hand-built packets: which words it
// answers with blocks, what state it keeps, and what its aux blocks report.

#include "sim/zr/instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sim/common/tests/command_packets.h"
#include "sim/zr/lo_decoder.h"

namespace sim::zr::testing {
using namespace sim::testing;  // the hand-built packets every simulated unit is tested with
namespace {

constexpr std::size_t kBlock = Instrument::kBlockBytes;
constexpr std::uint32_t kFetchIQ = Word(0x23, 0, 0);
constexpr std::uint32_t kFetchAux = Word(0x24, 0, 0);
constexpr std::uint32_t kStoreSensorData = Word(0xFF, 0x53, 0);

std::vector<std::uint8_t> RunPacket(Instrument& instrument, const std::vector<std::uint8_t>& packet,
                              PacketSummary* summary = nullptr) {
  // Output starts empty for every packet, so sizes and block indices in the tests refer to this
  // packet alone.
  std::vector<std::uint8_t> out;
  const PacketSummary s = instrument.Execute(packet, out);
  if (summary != nullptr) *summary = s;
  return out;
}

std::span<const std::uint8_t> BlockAt(const std::vector<std::uint8_t>& out, std::size_t index) {
  // The result is a view into `out` and copies nothing, so it must be taken again whenever `out`
  // is assigned a new packet's answer.
  return std::span(out).subspan(index * kBlock, kBlock);
}

// One packet and the counts expected in its summary. Data and aux blocks are counted apart,
// although both kinds have the same size in the output.
struct PacketCase {
  const char* name;
  std::vector<std::uint32_t> words;  // NOP padding follows
  int dataBlocks;
  int auxBlocks;
  int unhandledWords;
};

class ParserTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(ParserTest, AnswersFetchWordsWithBlocks) {
  const PacketCase& c = GetParam();
  // A new instrument for each case makes its running total of unhandled words equal to the count
  // of this one packet.
  Instrument instrument({});
  PacketSummary summary;
  const std::vector<std::uint8_t> out = RunPacket(instrument, Packet(c.words), &summary);
  EXPECT_EQ(summary.dataBlocks, c.dataBlocks);
  EXPECT_EQ(summary.auxBlocks, c.auxBlocks);
  EXPECT_EQ(summary.unhandledWords, c.unhandledWords);
  EXPECT_EQ(instrument.UnhandledWords(), static_cast<std::uint64_t>(c.unhandledWords));
  ASSERT_EQ(out.size(), (c.dataBlocks + c.auxBlocks) * kBlock);
}

std::vector<std::uint32_t> WriteFlashPageFilledWithFetches() {
  // The header announces 1024 bytes, which is 256 words, and resizing to 257 makes each of them a
  // fetch word. Should the parser run the payload, 256 data blocks would appear; the case expects
  // none, and one unhandled word.
  std::vector<std::uint32_t> words = {Word(0xFF, 0xFE, 1024)};
  words.resize(257, kFetchIQ);
  return words;
}

std::vector<std::uint32_t> RegisterWriteCutByPacketEnd() {
  // The filler occupies words 0 to 510, so the register write header falls on the last word of a
  // 512-word packet. The case expects the cut write to count as one unhandled word.
  std::vector<std::uint32_t> words(511, 0x00000001);
  words.push_back(Word(0x04, 5, 0x100));  // word 511 announces five values that are not there
  return words;
}

// Some counts need explaining. In the fast sweep case only the four fetch words (0x25 twice, 0x22,
// 0x26) yield blocks; the capture and address words yield none. In the register case the count of
// 2 swallows the next two words, so just the last fetch is answered. In the unhandled case the
// 0xFD word also announces 1024, yet the word after it is still parsed and counted, unlike the
// payload of 0xFE.
INSTANTIATE_TEST_SUITE_P(
    Packets, ParserTest,
    ::testing::Values(
        PacketCase{"OnlyNops", {}, 0, 0, 0},
        PacketCase{"StreamingFetchAfterSensorRefresh",
                   {kStoreSensorData, 0, 0, 0, 0, 0, 0, kFetchIQ, kFetchIQ, kFetchIQ, kFetchAux},
                   3, 1, 0},
        PacketCase{"CustomDataCountsItsUnits", {Word(0x18, 0, 0), Word(0x28, 0, 5)}, 5, 0, 0},
        PacketCase{"FastSweepFullBandAndDdrBlocks",
                   {Word(0x15, 0, 0), Word(0x25, 0, 0), Word(0x25, 1, 0), Word(0x12, 2, 1),
                    Word(0x22, 0, 0), Word(0x16, 0, 7), Word(0x26, 0, 0)},
                   4, 0, 0},
        PacketCase{"RegisterValuesAreNotCommands",
                   {Word(0x04, 2, 0x150), kFetchIQ, kFetchAux, kFetchIQ}, 1, 0, 0},
        PacketCase{"UnknownNetworkLoopAndBootWordsAreUnhandled",
                   {Word(0x05, 0, 0), Word(0x2F, 0, 0), Word(0x50, 0, 4), Word(0xFF, 0xFD, 1024),
                    Word(0x00, 1, 0)},
                   0, 0, 5},
        PacketCase{"FlashPayloadIsSkippedWhole", WriteFlashPageFilledWithFetches(), 0, 0, 1},
        PacketCase{"RegisterCountBeyondThePacket", RegisterWriteCutByPacketEnd(), 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Instrument, KeepsRegistersAndStreamingState) {
  Instrument instrument({});
  // A single write word with count 3 fills consecutive registers, 0x030 to 0x032. In the 0x13 word
  // the middle field holds the decimation plus flags: 0x10 for the LTE rates and, in the next
  // packet, 0x20 for high-resolution tuning.
  RunPacket(instrument, Packet({Word(0x04, 3, 0x030), 0x11, 0x22, 0x33, Word(0x04, 1, 0x034), 0x01000008,
                          Word(0x13, 2 + 0x10, 0x1234)}));
  EXPECT_EQ(instrument.Register(0x030), 0x11u);
  EXPECT_EQ(instrument.Register(0x032), 0x33u);
  EXPECT_EQ(instrument.Register(0x034), 0x01000008u);
  StreamingState s = instrument.Streaming();
  EXPECT_EQ(s.decimation, 2);
  EXPECT_TRUE(s.lteRates);
  EXPECT_FALSE(s.hiResTuning);
  EXPECT_EQ(s.ncoWord, 0x1234);

  // High-resolution start: the 64-bit word from registers 0x022 (high), 0x023 (low).
  RunPacket(instrument, Packet({Word(0x04, 1, 0x022), 0x00FEDCBA, Word(0x04, 1, 0x023), 0x98765400,
                          Word(0x13, 1 + 0x20, 0x5400)}));
  s = instrument.Streaming();
  EXPECT_EQ(s.decimation, 1);
  // The flag set by the earlier start word must be gone: each start replaces the whole streaming
  // state and does not add to it.
  EXPECT_FALSE(s.lteRates);
  EXPECT_TRUE(s.hiResTuning);
  EXPECT_EQ(s.tuningWord, 0x00FEDCBA98765400u);

  // Decimation 0 means stop, even though the low field is not zero.
  RunPacket(instrument, Packet({Word(0x13, 0, 0x0100)}));  // stop streaming
  EXPECT_EQ(instrument.Streaming().decimation, 0);

  instrument.Restart();
  EXPECT_EQ(instrument.Register(0x030), 0u);
}

TEST(Instrument, WaitsAndDataBlocksAdvanceTheClock) {
  Instrument instrument({});
  // Decimation 2 at the native rate: 2048 samples of 10 ticks per block.
  const std::vector<std::uint8_t> out =
      RunPacket(instrument, Packet({Word(0x13, 2, 0), kFetchIQ, Word(0x00, 0, 100), kFetchAux}));
  // The data block comes first in the output, so the aux block is at index 1. The wait moves the
  // clock but not the sample counter, which is why the two counters differ by 100.
  const auto aux = BlockAt(out, 1);
  EXPECT_EQ(U32At(aux, 24), 20480u) << "sample counter: the end of the data block";
  EXPECT_EQ(U32At(aux, 8), 20580u) << "aux counter: when the block was formed";
  // 508 NOPs follow the four words, one clock each.
  EXPECT_EQ(instrument.Clock(), 20580u + 508u);
}

TEST(Instrument, AuxBlockReportsTheUnitsState) {
  // The initialisers are positional: firmware major, minor and revision, then RF board
  // temperature, FPGA temperature, supply voltage and current, as the checks below confirm.
  Instrument instrument({false, {7, 3, 42}, {25.0, 95.035, 12.1, 1.5}});
  instrument.AddTrigger(1000);
  instrument.AddTrigger(2000);
  // The DAC value sits in the upper 16 bits of register 0x02E; the low half, 5 here, must not show
  // up in the aux field.
  std::vector<std::uint8_t> out = RunPacket(instrument, Packet({Word(0x04, 1, 0x02E), 0x8123'0005, kFetchAux}));
  auto aux = BlockAt(out, 0);
  EXPECT_EQ(U32At(aux, 0), kAuxMagic);
  EXPECT_EQ(U32At(aux, 4), 42u) << "status word: the firmware revision";
  EXPECT_EQ(U16At(aux, 72), 3) << "firmware minor";
  EXPECT_EQ(U16At(aux, 74), 7) << "firmware major";
  EXPECT_EQ(U32At(aux, 28), 0u) << "no flags: JESD ready, no GPS";
  EXPECT_EQ(U16At(aux, 34), 0x8123) << "the timebase DAC the host set";
  EXPECT_EQ(U16At(aux, 40), 532) << "FPGA at 95.035 degC";
  EXPECT_EQ(U16At(aux, 80), 0x0190) << "RF board at 25 degC";
  EXPECT_EQ(U16At(aux, 64), 1100) << "12.1 V in units of 11 mV";
  EXPECT_EQ(U16At(aux, 70), 750) << "1.5 A in units of 2 mA";
  // The index equals the number of triggers added so far, and the ring holds their clock counts as
  // 4-byte entries from byte 2048.
  EXPECT_EQ(U32At(aux, 16), 2u) << "trigger write index";
  EXPECT_EQ(U32At(aux, 2048), 1000u);
  EXPECT_EQ(U32At(aux, 2052), 2000u);

  InstrumentFaults faults;
  faults.badAuxMagic = true;
  faults.jesdNeverLocks = true;
  instrument.SetFaults(faults);
  out = RunPacket(instrument, Packet({kFetchAux}));
  // The assignment to `out` may have released the storage the old view pointed at, so the view is
  // renewed before any read.
  aux = BlockAt(out, 0);
  EXPECT_NE(U32At(aux, 0), kAuxMagic);
  EXPECT_EQ(U32At(aux, 28) & kStatusJesdNotReady, kStatusJesdNotReady);

  // Clears the two earlier faults first, so the empty answer below can be put down to this one
  // alone.
  faults = {};
  faults.stopsAnswering = true;
  instrument.SetFaults(faults);
  // A unit that stops answering returns no bytes at all, not blocks of zeros.
  EXPECT_TRUE(RunPacket(instrument, Packet({kFetchIQ, kFetchAux})).empty());
}

TEST(Instrument, DdrCaptureInDebugModeServesTheTestPatterns) {
  Instrument instrument({});
  struct Case {
    std::uint32_t lengthWord;  // register 0x026 at the capture request
    std::uint32_t words[3];    // DDR words 0, 1, 2
    std::uint32_t block1Word0;
  };
  // In the first pattern DDR word n holds n - 1, with word 0 also 0: word 2 holds 1 and word 2048,
  // the first of block 1, holds 2047. The second pattern is its bitwise complement. Both run on
  // one instrument, so the second capture must replace the first.
  for (const Case& c : {Case{0x8003FFFF, {0, 0, 1}, 2047},
                        Case{0xC003FFFF, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}, ~2047u}}) {
    // Register 0x026 is written twice, first with bit 29 set and then without it; the expected
    // words belong to the second value, the one in place when 0x17 requests the capture. Each 0x16
    // word then selects the block that the following 0x26 fetches.
    const std::vector<std::uint8_t> out =
        RunPacket(instrument, Packet({Word(0x04, 1, 0x026), c.lengthWord | 0x20000000, Word(0x04, 1, 0x026),
                                c.lengthWord, Word(0x17, 0, 0), Word(0x16, 0, 0), Word(0x26, 0, 0),
                                Word(0x16, 0, 1), Word(0x26, 0, 0)}));
    ASSERT_EQ(out.size(), 2 * kBlock);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(U32At(out, 4 * k), c.words[k]) << std::hex << c.lengthWord;
    EXPECT_EQ(U32At(out, kBlock), c.block1Word0);
  }
}

TEST(Instrument, FrontEndWritesReachTheLODecoderInOrder) {
  // A ZR80 tuned to 3320.3125 MHz: RF words, loop divider, reference divider,
  // DDS (1.5 x the 106.77 MHz loop offset) and the PLL start word; split over
  // two packets, with FIR and GPIO writes between them that are no part of it.
  const auto dds = static_cast<std::uint64_t>(std::llround(1.5 * (3320.3125 / 3 - 1000.0) * 281474976710.656));
  // The factor 281474976710.656 is 2^48 / 1000, so a frequency in MHz becomes a 48-bit fraction of
  // 1000 MHz. The word is split into 24-bit halves here and into three 16-bit payloads, highest
  // first, in the register writes below.
  const auto upper = static_cast<std::uint32_t>(dds >> 24), lower = static_cast<std::uint32_t>(dds & 0xFFFFFF);
  const std::vector<std::uint32_t> first = {Word(0x04, 4, 0x150), 0x4200, 0x80000000u | (1u << 21) | (3u << 17),
                                            0xF000, 0, Word(0x04, 2, 0x130), 0x440, 0x1018 + 3,
                                            Word(0x04, 2, 0x141), 0x1500E3F6, 0x1000};
  const std::vector<std::uint32_t> second = {Word(0x04, 2, 0x120), 0x100000 | (3 << 2), 0x101,
                                             Word(0x04, 3, 0x100), 0x61AB0000u | (upper >> 8),
                                             0x61A90000u | ((upper & 0xFF) << 8) | (lower >> 16),
                                             0x61A70000u | (lower & 0xFFFF), Word(0x04, 1, 0x120), 0x4022};
  std::vector<std::uint32_t> firstPacket = first;
  // The extra writes go into the packet only; `first` stays as it was, because the reference
  // sequence is built from it.
  AppendWords(firstPacket, {Word(0x04, 2, 0x03C), 9, 0, Word(0x04, 1, 0x1A0), 0x5A});
  std::vector<std::uint32_t> frontEnd = first;
  frontEnd.insert(frontEnd.end(), second.begin(), second.end());
  // The reference is decoded from the bare tuning words in one piece. The instrument must match it
  // exactly, loHz included, so neither the extra writes nor the packet boundary may affect its
  // result.
  const sim::zr::DecodedLO expected = sim::zr::DecodeZR80LO(frontEnd);

  Instrument instrument({});
  RunPacket(instrument, Packet(firstPacket));
  RunPacket(instrument, Packet(second));
  const sim::zr::DecodedLO lo = instrument.TunedLO();
  EXPECT_EQ(lo.ok, expected.ok);
  EXPECT_EQ(lo.error, expected.error);
  EXPECT_EQ(lo.band, expected.band);
  EXPECT_EQ(lo.loHz, expected.loHz);

  instrument.Restart();
  EXPECT_FALSE(instrument.TunedLO().ok) << "a restarted unit has no tuning";
}

// The NMEA text in a half, up to its terminating zero.
std::string Half(std::span<const std::uint8_t> aux, int half) {
  // The halves start at bytes 4096 and 5120. The search stops after 1024 bytes, so a completely
  // full half is returned whole and never runs into the next one.
  const auto start = aux.begin() + 4096 + 1024 * half;
  return std::string(start, std::find(start, start + 1024, 0));
}

// True when every "$...*hh" sentence of `text` carries the XOR of its body.
bool ChecksumsHold(const std::string& text) {
  std::size_t at = 0;
  int sentences = 0;
  while ((at = text.find('$', at)) != std::string::npos) {
    const std::size_t star = text.find('*', at);
    if (star == std::string::npos) return false;
    unsigned sum = 0;
    // The sum covers the characters between the two markers and leaves out both '$' and '*'.
    for (std::size_t i = at + 1; i < star; ++i) sum ^= static_cast<unsigned char>(text[i]);
    if (std::stoul(text.substr(star + 1, 2), nullptr, 16) != sum) return false;
    at = star;
    ++sentences;
  }
  // Demanding exactly two sentences makes empty or cut-off text fail, which a loop that finds
  // nothing to check would otherwise accept.
  return sentences == 2;
}

TEST(Instrument, GpsHalvesSwitchAtEachPpsEdge) {
  Instrument instrument({});
  GpsScene gps;
  gps.present = true;
  gps.utcAtClockZero = 1700000000;  // 2023-11-14 22:13:20 UTC
  instrument.SetGps(gps);

  std::vector<std::uint8_t> out = RunPacket(instrument, Packet({kFetchAux}));
  auto aux = BlockAt(out, 0);
  EXPECT_EQ(U32At(aux, 12), 0u) << "PPS edge 0";
  EXPECT_EQ(U16At(aux, 20), 0) << "writing half 0";
  EXPECT_EQ(U32At(aux, 28) & kStatusGpsDisciplined, kStatusGpsDisciplined);
  // NMEA writes degrees followed by minutes: 0.1173 degrees of latitude are 7.0380 minutes, giving
  // 4807.0380, and 0.5167 degrees of longitude are 31.0020, giving 01131.0020. rfind at position 0
  // tests that the text starts this way.
  EXPECT_EQ(Half(aux, 0).rfind("$GPRMC,221320.00,A,4807.0380,N,01131.0020,E,", 0), 0u) << Half(aux, 0);

  // Waits of 65535 clocks until just past one second.
  std::vector<std::uint32_t> waits(508, Word(0x00, 0, 0xFFFF));
  while (instrument.Clock() < 250000000) RunPacket(instrument, Packet(waits));
  // Each round adds 508 x 65535 ticks and a few NOPs, about 33.3 million, so the loop ends after
  // eight rounds near clock 266 million. That is past edge 1 but well short of edge 2 at 500
  // million, so exactly one switch of halves has happened.
  out = RunPacket(instrument, Packet({kFetchAux}));
  aux = BlockAt(out, 0);
  EXPECT_EQ(U32At(aux, 12), 250000000u) << "PPS counter latched at edge 1";
  EXPECT_EQ(U16At(aux, 20), 0x100) << "writing half 1, half 0 complete";
  const std::string complete = Half(aux, 0);
  // The length is rounded up to whole 4-byte words: 141 characters, for example, would be reported
  // as 36.
  EXPECT_EQ(U16At(aux, 22), (complete.size() + 3) / 4) << "length of the complete half in words";
  EXPECT_NE(complete.find("$GPRMC,221320.00,A,"), std::string::npos) << "the second before the edge";
  EXPECT_NE(complete.find(",141123,"), std::string::npos) << "date ddmmyy";
  EXPECT_NE(complete.find("$GPGGA,221320.00,4807.0380,N,01131.0020,E,1,08,0.9,545.4,M,"), std::string::npos)
      << complete;
  EXPECT_TRUE(ChecksumsHold(complete)) << complete;
  EXPECT_NE(Half(aux, 1).find("$GPRMC,221321.00,A,"), std::string::npos) << "the second being written";
}

}  // namespace
}  // namespace sim::zr::testing
