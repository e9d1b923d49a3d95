// Stream words and the command builder.

#include "qra/core/transport/command_words.h"

#include <gtest/gtest.h>

#include <vector>

#include "qra/core/transport/usb_command.h"

namespace qra_test {
namespace {

// A count sits in the upper 16 bits and the opcode with any flags in the low byte: 2050 is 0x0802,
// which over 0x1F gives 0x0802001F. The two header flags together add 0x30 to 0x0B. The
// synthesizer frame instead fills the upper 24 bits, over 0x0D.
TEST(CommandWordsTest, TimersWaitsAndHeaders) {
  EXPECT_EQ(qra::GetStartTimerCommand(100), 0x005B0009u);  // counted from n − 9
  EXPECT_EQ(qra::GetStartTimerCommand(5), 0xFFFC0009u);    // below 9 the count wraps
  EXPECT_EQ(qra::GetFinishTimerCommand(), 0x19u);
  EXPECT_EQ(qra::GetWaitCommand(2050), 0x0802001Fu);
  EXPECT_EQ(qra::GetWaitCommand(0), 0x1Fu);  // the padding word
  EXPECT_EQ(qra::GetFlushCommand(), 0x29u);
  EXPECT_EQ(qra::GetSampleBlockHeader(16383, true, true), 0x3FFF003Bu);
  EXPECT_EQ(qra::GetSampleBlockHeader(1, false, false), 0x0001000Bu);
  EXPECT_EQ(qra::GetSynthFrameCommand(0x24012C), 0x24012C0Du);
}

TEST(CommandWordsTest, IQOffsetWordsHoldTheirRanges) {
  const struct {
    Cplx16s offset;
    uint32_t qra50, qra80;
  } cases[] = {
      {{0, 0}, 0x0000003F, 0x0000003F},
      {{-1, 1}, 0x001FFF3F, 0x0000003F},       // the QRA80 halves toward zero
      {{3000, -3000}, 0x8007FF3F, 0xA245DC3F},  // 2047, −2048 | 1500, −1500
      {{5000, -3}, 0xFFD7FF3F, 0xFFF7FF3F},     // 2047, −3 | 4095 / 2, −1
      {{-5000, 7}, 0x0078003F, 0x0038013F},     // −2048, 7 | −2047, 3
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qra::BuildIQOffsetCommand(c.offset), c.qra50) << c.offset.re << ", " << c.offset.im;
    EXPECT_EQ(qra::BuildIQOffsetCommand80(c.offset), c.qra80) << c.offset.re << ", " << c.offset.im;
  }
}

TEST(USBCommandTest, RoomUpToTheCapacityOrTheNextBlock) {
  qra::USBCommand command;
  EXPECT_EQ(command.WordsAvailable(), 262144);
  const std::vector<uint32_t> words(8192, qra::GetWaitCommand(0));
  ASSERT_TRUE(command.AddWords(words.data(), 10));
  EXPECT_EQ(command.WordsAvailable(), 262134);
  command.SendAtNextPossible();
  // The limit is now the end of the current 8192-word block, 8192 − 10, no longer the whole
  // capacity of 32 blocks.
  EXPECT_EQ(command.WordsAvailable(), 8182);
  EXPECT_EQ(command.IQSpotsLeft(), 8181);
  EXPECT_FALSE(command.AddWords(words.data(), 8183));  // refused whole
  EXPECT_EQ(command.WordCount(), 10);
  ASSERT_TRUE(command.AddWords(words.data(), 8181));
  EXPECT_EQ(command.IQSpotsLeft(), 0);  // one word left: no room behind a header
  ASSERT_TRUE(command.AddWords(words.data(), 1));
  EXPECT_EQ(command.WordsAvailable(), 0);  // on the block boundary
  command.Clear();
  EXPECT_EQ(command.WordCount(), 0);
  // Clear also withdraws the request to send at the next block, or only 8192 words would be free
  // here.
  EXPECT_EQ(command.WordsAvailable(), 262144);
}

TEST(USBCommandTest, SampleBlocksWithTheirHeader) {
  qra::USBCommand command;
  const Cplx32f samples[3] = {{1.0f, -1.0f}, {0.0f, 0.0f}, {-0.5f, 0.25f}};
  ASSERT_TRUE(command.AddIQ(samples, Cplx16s{10, -10}, true, false, 3));
  ASSERT_EQ(command.WordCount(), 4);
  EXPECT_EQ(command.SampleCount(), 3);
  EXPECT_EQ(command.Words()[0], 0x0003002Bu);
  EXPECT_EQ(command.Words()[1], 0x80007FFEu);  // saturated, bit 0 cleared
  EXPECT_EQ(command.Words()[2], 0xFFF6000Au);
  EXPECT_EQ(command.Words()[3], 0x1FF6C00Au);  // Q 8192 − 10, I −16384 + 10
  // An empty block succeeds but adds no header, so the count stays at 4.
  EXPECT_TRUE(command.AddIQ(samples, Cplx16s{0, 0}, false, false, 0));
  EXPECT_EQ(command.WordCount(), 4);

  // A block larger than the room left, or than a header announces, is refused.
  std::vector<Cplx32f> many(16384, Cplx32f{0.1f, 0.1f});
  // There is room for this block, but a header's count ends at 16383.
  EXPECT_FALSE(command.AddIQ(many.data(), Cplx16s{0, 0}, false, false, 16384));
  command.SendAtNextPossible();
  EXPECT_EQ(command.IQSpotsLeft(), 8187);
  EXPECT_FALSE(command.AddIQ(many.data(), Cplx16s{0, 0}, false, true, 8188));
  // 4 words, a header and 8187 samples fill the block exactly.
  EXPECT_TRUE(command.AddIQ(many.data(), Cplx16s{0, 0}, false, true, 8187));
  EXPECT_EQ(command.WordCount(), 8192);
  EXPECT_EQ(command.Words()[4], 0x1FFB001Bu);
}

}  // namespace
}  // namespace qra_test
