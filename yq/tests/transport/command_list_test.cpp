/*
 * Checks word for word what the builders of yq::CommandList write into its 512-word packets, and
 * the data and aux counts the list keeps beside them. For the word tests, WrittenBy runs one
 * builder call on a fresh packet and keeps the words it wrote, which PacketWords reads back from
 * the packet's bytes. The packet tests cover fill, counts and copying over one or two packets.
 * Misuse must end the process with a message containing "yq_command"; that includes calling a
 * builder before StartNewCommand. Tests share no list, so they can run in any order.
 */
#include "yq/core/transport/command_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dsp/types.h"

namespace yq_test {

namespace {

using CommandWords = std::vector<uint32_t>;
// What a packet holds where no builder has written. It differs from the no-op word, so padding and
// untouched room can be told apart.
constexpr uint32_t kFill = 0x00000001;
constexpr uint32_t kNop = 0x01000000;

// The packet's words as the unit reads them: little-endian bytes.
CommandWords PacketWords(const yq::CommandList& cmd, int packet) {
  CommandWords words(512);
  const uint8_t* bytes = cmd.GetCommandBytes(packet);
  for (size_t i = 0; i < words.size(); ++i) {
    // Widened to unsigned 32 bits first: a plain uint8_t would be promoted to a signed int, and
    // 0xFF << 24 does not fit one.
    words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
  }
  return words;
}

// The words one builder call writes into a fresh packet.
CommandWords WrittenBy(const std::function<void(yq::CommandList&)>& build) {
  yq::CommandList cmd;
  cmd.StartNewCommand();
  build(cmd);
  const CommandWords all = PacketWords(cmd, 0);
  // The words used are 512 less those left, so a builder that writes nothing yields an empty
  // vector, and one word too many shows up.
  return CommandWords(all.begin(), all.begin() + (512 - cmd.WordsLeftInCommand()));
}

TEST(CommandListPackets, FreshPacketIsFillWordsWithNoCounts) {
  yq::CommandList cmd;
  // Counts can be asked for before any packet exists, the current packet's too, and are zero.
  EXPECT_EQ(cmd.GetCommandCount(), 0);
  EXPECT_EQ(cmd.GetCurrent8kXferCount(), 0u);
  EXPECT_EQ(cmd.GetTotalXferCount(), 0u);
  cmd.StartNewCommand();
  ASSERT_EQ(cmd.GetCommandCount(), 1);
  for (uint32_t w : PacketWords(cmd, 0)) ASSERT_EQ(w, kFill);
  EXPECT_EQ(cmd.GetXferCount(0), 0u);
  EXPECT_EQ(cmd.GetAuxPacketCount(0), 0u);
  EXPECT_EQ(cmd.WordsLeftInCommand(), 512);
}

TEST(CommandListPackets, CountsStayWithTheirPacketAndSum) {
  yq::CommandList cmd;
  cmd.StartNewCommand();
  cmd.AddFetchIQ(255, 0);
  cmd.AddFetchIQ(3, 2);
  cmd.AddWait(7);
  cmd.StartNewCommand();
  EXPECT_EQ(cmd.GetCommand(1), cmd.GetCommand(0) + 512);
  EXPECT_EQ(cmd.WordsLeftInCommand(), 512);
  cmd.AddFetchIQ(1, 0);
  cmd.AddFakeAux(6);
  cmd.AddFetchAux();

  // 255 + 3: the limit of 255 holds for one fetch call, not for a packet's sum.
  EXPECT_EQ(cmd.GetXferCount(0), 258u);
  EXPECT_EQ(cmd.GetAuxPacketCount(0), 2u);
  EXPECT_EQ(cmd.GetXferCount(1), 1u);
  EXPECT_EQ(cmd.GetAuxPacketCount(1), 10u);  // 6 counted as aux + 4
  EXPECT_EQ(cmd.GetTotalXferCount(), 259u);
  EXPECT_EQ(cmd.GetTotalAuxCount(), 12u);
  // Data and aux of the current packet only, 1 + 10, not the 271 of the whole list.
  EXPECT_EQ(cmd.GetCurrent8kXferCount(), 11u);
  // The first packet's unwritten places still hold the fill word.
  const CommandWords first = PacketWords(cmd, 0);
  // Each of the two fetches takes five words, so the wait lands at place 10.
  EXPECT_EQ(first[10], 0x10000007u);
  EXPECT_EQ(first[11], kFill);
  EXPECT_EQ(first[511], kFill);
}

TEST(CommandListPackets, CopiesAreIndependent) {
  yq::CommandList original;
  original.StartNewCommand();
  original.AddFetchIQ(5, 1);
  yq::CommandList copy = original;
  // This second fetch fills the original's places 5 to 9. With shared storage the copy would lose
  // its fill word at place 5 and count 12 instead of 5.
  original.AddFetchIQ(7, 0);
  EXPECT_EQ(copy.GetXferCount(0), 5u);
  EXPECT_EQ(original.GetXferCount(0), 12u);
  EXPECT_EQ(PacketWords(copy, 0)[5], kFill);
}

TEST(CommandListWords, GoldenWordsOfEachBuilder) {
  struct Case {
    const char* name;
    std::function<void(yq::CommandList&)> build;
    CommandWords expected;
  };
  // Each word goes out as two halves, the low one first: 0x44332211 becomes 0x2211, then 0x4433.
  // The lambdas below capture this array by reference, so it must outlive the cases.
  const uint32_t gpsWords[] = {0x44332211, 0x0000B562};
  // In a fetch word the low 8 bits hold the data count, the aux count starts at bit 8, and 0x800
  // is added when no data is fetched. So 63 data and 1 aux give 0x3F + 0x100 = 0x13F, and 4 aux
  // alone give 0x400 + 0x800 = 0xC00. A fake aux puts its number in the data field, 12 as 0x0C,
  // though the list counts it as aux.
  const std::vector<Case> cases = {
      {"nop", [](yq::CommandList& c) { c.AddNop(2); }, {kNop, kNop}},
      {"nop none", [](yq::CommandList& c) { c.AddNop(0); }, {}},
      {"wait", [](yq::CommandList& c) { c.AddWait(0x1234567); }, {0x10234567}},
      {"start", [](yq::CommandList& c) { c.AddStartIQ(3); }, {0x30000003, 0x10000050, kNop, kNop, kNop}},
      {"stop", [](yq::CommandList& c) { c.AddStopIQ(); }, {0x32000000}},
      {"fetch aux only", [](yq::CommandList& c) { c.AddFetchIQ(0, 4); }, {0x31000C00, 0x14000001, kNop, kNop, kNop}},
      {"fetch max", [](yq::CommandList& c) { c.AddFetchIQ(255, 0); }, {0x310000FF, 0x14000001, kNop, kNop, kNop}},
      {"fetch both", [](yq::CommandList& c) { c.AddFetchIQ(63, 1); }, {0x3100013F, 0x14000001, kNop, kNop, kNop}},
      {"fetch aux n", [](yq::CommandList& c) { c.AddFetchAux(1); }, {0x31000900, 0x14000001, kNop, kNop, kNop}},
      {"fake aux", [](yq::CommandList& c) { c.AddFakeAux(12); }, {0x3100000C, 0x14000001, kNop, kNop, kNop}},
      {"fake aux none", [](yq::CommandList& c) { c.AddFakeAux(0); }, {0x31000800, 0x14000001, kNop, kNop, kNop}},
      {"reference ext", [](yq::CommandList& c) { c.AddSetReference(true); }, {0x2D000000}},
      {"reference int", [](yq::CommandList& c) { c.AddSetReference(false); }, {0x2D000001}},
      {"timebase", [](yq::CommandList& c) { c.AddSetTimebaseDAC(0xA123); }, {0x2E00A123}},
      {"gps update", [](yq::CommandList& c) { c.AddSetGPSTimebaseUpdate(true); }, {0x2F000001}},
      {"edge rising", [](yq::CommandList& c) { c.AddSetExtTriggerEdge(yqTriggerEdgeRising); }, {0x26000000}},
      {"edge falling", [](yq::CommandList& c) { c.AddSetExtTriggerEdge(yqTriggerEdgeFalling); }, {0x26100000}},
      {"pps", [](yq::CommandList& c) { c.AddSetPPSOut(); }, {0x26600000}},
      {"low", [](yq::CommandList& c) { c.AddSetLogicLowOut(); }, {0x26400000}},
      {"high", [](yq::CommandList& c) { c.AddSetLogicHighOut(); }, {0x26500000}},
      {"uart 1", [](yq::CommandList& c) { c.AddConfigureUARTDirect(1); }, {0x26200000}},
      {"uart 9600", [](yq::CommandList& c) { c.AddConfigureUARTDirect(8533); }, {0x26202154}},
      {"uart write", [](yq::CommandList& c) { c.AddUARTWriteDirect(0xA5); }, {0x270000A5}},
      {"gps", [&](yq::CommandList& c) { c.AddWriteToGPS(gpsWords, 2); },
       {0x28002211, 0x29004433, 0x2800B562, 0x29000000}},
      {"gps none", [&](yq::CommandList& c) { c.AddWriteToGPS(gpsWords, 0); }, {}},
      {"read page", [](yq::CommandList& c) { c.AddReadFlashPage(4096); }, {0xFFFD1000}},
      {"erase page", [](yq::CommandList& c) { c.AddEraseFlashPage(49152); }, {0xFFFCC000}},
      {"boot to run", [](yq::CommandList& c) { c.AddBootToRun(); }, {0xFFFA0003}},
  };
  // Comparing whole vectors checks the length as well, so a missing or extra no-op after a fetch
  // fails here.
  for (const Case& c : cases) EXPECT_EQ(WrittenBy(c.build), c.expected) << c.name;
}

TEST(CommandListWords, FIRCoefficientsInPairsWithTap31Zero) {
  std::array<Cplx32f, 32> taps{};
  taps[0] = {1.0f, 0.0f};
  taps[7] = {-1.0f, 0.5f};
  taps[30] = {0.25f, -0.25f};
  taps[31] = {0.9f, 0.9f};  // never sent
  const CommandWords words = WrittenBy([&](yq::CommandList& c) { c.AddFIRCoeffs(taps.data()); });
  ASSERT_EQ(words.size(), 64u);
  // Parts are scaled by 32767 and rounded into 16 bits, so 1.0 gives 0x7FFF and -1.0 gives 0x8001,
  // not 0x8000.
  EXPECT_EQ(words[0], 0x40007FFFu);
  EXPECT_EQ(words[1], 0x60000000u);
  EXPECT_EQ(words[14], 0x47008001u);  // -1.0
  EXPECT_EQ(words[15], 0x67004000u);  // 0.5 x 32767 = 16383.5 rounds up
  EXPECT_EQ(words[60], 0x5E002000u);
  EXPECT_EQ(words[61], 0x7E00E000u);
  EXPECT_EQ(words[62], 0x5F000000u);
  EXPECT_EQ(words[63], 0x7F000000u);
  // The top byte carries the tap's place, from 0x40 for the first part and from 0x60 for the
  // second: tap 30 uses 0x5E and 0x7E.
  for (int k = 0; k < 31; ++k) {
    EXPECT_EQ(words[2 * k] >> 24, 0x40u + k);
    EXPECT_EQ(words[2 * k + 1] >> 24, 0x60u + k);
  }
}

TEST(CommandListWords, FIRPartsBeyondFullScaleSaturate) {
  struct Case {
    float part;
    uint32_t field;
  };
  // Wrapped, 1.0001 would reach the unit as 0x8002, a large negative tap.
  const Case cases[] = {{1.0001f, 0x7FFF},
                        {1.5f, 0x7FFF},
                        {-1.001f, 0x8000},
                        {-3.0f, 0x8000},
                        {std::numeric_limits<float>::infinity(), 0x7FFF},
                        {-std::numeric_limits<float>::infinity(), 0x8000},
                        {std::numeric_limits<float>::quiet_NaN(), 0x0000}};
  for (const Case& c : cases) {
    std::array<Cplx32f, 31> taps{};
    // Tap 3 is sent as words 6 and 7, and the opposite signs exercise both ends of the range at
    // once.
    taps[3] = {c.part, -c.part};
    const CommandWords words = WrittenBy([&](yq::CommandList& cmd) { cmd.AddFIRCoeffs(taps.data()); });
    EXPECT_EQ(words[6] & 0xFFFF, c.field) << c.part;
    // The negated part saturates at the other end (NaN stays 0).
    const uint32_t negated = std::isnan(c.part) ? 0u : (c.field == 0x7FFF ? 0x8000u : 0x7FFFu);
    EXPECT_EQ(words[7] & 0xFFFF, negated) << c.part;
  }
}

TEST(CommandListWords, FlashPageWriteNeedsAndFillsItsRoom) {
  std::array<uint8_t, 1024> page{};
  // Multiples of 7 make neighbouring bytes differ, so bytes packed in the wrong order would show.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
  const CommandWords words = WrittenBy([&](yq::CommandList& c) { c.AddWriteFlashPage(5, page.data()); });
  ASSERT_EQ(words.size(), 257u);
  EXPECT_EQ(words[0], 0xFFFE0005u);
  EXPECT_EQ(words[1], 0x150E0700u);  // bytes 0, 7, 14, 21, least significant first
  uint32_t last;
  // Copied in the host's byte order, which matches the packet's words on a little-endian host.
  std::memcpy(&last, &page[1020], 4);
  EXPECT_EQ(words[256], last);

  // Two pages fit one packet (514 of 512 words do not).
  yq::CommandList cmd;
  cmd.StartNewCommand();
  cmd.AddWriteFlashPage(1, page.data());
  // One header word and 1024 / 4 = 256 data words leave 512 - 257 = 255, two short of another
  // page.
  EXPECT_EQ(cmd.WordsLeftInCommand(), 255);
  EXPECT_DEATH(cmd.AddWriteFlashPage(2, page.data()), "yq_command");
}

TEST(CommandListPreconditions, StopTheProgram) {
  const uint32_t word = 0;
  const std::array<Cplx32f, 31> taps{};
  struct Case {
    const char* name;
    std::function<void(yq::CommandList&)> misuse;
  };
  // The fetch cases go one past the largest counts the golden words accept, 255 data and 4 aux
  // packets.
  const std::vector<Case> cases = {
      {"fetch of 256 data packets", [](yq::CommandList& c) { c.AddFetchIQ(256, 0); }},
      {"fetch of 5 aux packets", [](yq::CommandList& c) { c.AddFetchIQ(0, 5); }},
      {"null words", [](yq::CommandList& c) { c.AddWords(nullptr, 1); }},
      {"packet overrun", [&](yq::CommandList& c) {
         // Filling all 512 places is allowed; the one word after them must stop the program.
         for (int i = 0; i < 512; ++i) c.AddWords(&word, 1);
         c.AddStopIQ();
       }},
      {"FIR room checked whole", [&](yq::CommandList& c) {
         // 449 words leave 63, one short of the 64 the coefficients take.
         for (int i = 0; i < 449; ++i) c.AddWords(&word, 1);
         c.AddFIRCoeffs(taps.data());
       }},
      {"packet past the last", [](yq::CommandList& c) { c.GetCommand(1); }},
      {"counts past the last", [](yq::CommandList& c) { c.GetXferCount(-1); }},
  };
  for (const Case& c : cases) {
    yq::CommandList cmd;
    cmd.StartNewCommand();
    // The misuse runs in a child process, so its end leaves the loop running for the next case.
    EXPECT_DEATH(c.misuse(cmd), "yq_command") << c.name;
  }
  // With no packet started there is nowhere to write, so even a one-word builder must stop.
  yq::CommandList empty;
  EXPECT_DEATH(empty.AddStopIQ(), "yq_command");
}

}  // namespace

}  // namespace yq_test
