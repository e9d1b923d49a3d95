// UBX messages: the checksum, building and parsing, and the soundness test
// the platform-model reply must pass.

#include "yq/core/aux/ubx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/yq/gps_receiver.h"

namespace yq_test {
namespace {

// Messages are checked in both directions: built ones against frames from the simulated receiver,
// and parsed ones from byte buffers holding such frames among other bytes. Parsing and checking
// are separate steps: UBXParse finds messages by sync bytes and declared length, and
// UBXChecksumValid then tells whether the content is intact.
TEST(UbxTest, ChecksumOfTheNav5Poll) {
  const uint8_t bytes[] = {0x06, 0x24, 0x00, 0x00};
  // Starting at 1 shows that the sums are reset. From zero they run 06/06, 2A/30, 2A/5A, 2A/84;
  // carried on from 1 they would end at 2B/89.
  uint8_t a = 1;
  uint8_t b = 1;
  yq::UBXChecksum(bytes, 4, a, b);
  EXPECT_EQ(a, 0x2A);
  EXPECT_EQ(b, 0x84);
}

TEST(UbxTest, BuiltMessagesAreWhatTheReceiverExpects) {
  yq::UBXMsg msg;
  msg.msgClass = yq::ubx::kClassCfg;
  msg.id = yq::ubx::kIdNav5;
  msg.payload.assign(yq::ubx::kNav5PayloadBytes, 0);
  for (size_t i = 0; i < msg.payload.size(); ++i) msg.payload[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> wire = yq::UBXBuildMessage(msg);
  // The simulated receiver frames messages on its own.
  EXPECT_EQ(wire, sim::yq::UbxFrame(yq::ubx::kClassCfg, yq::ubx::kIdNav5, msg.payload));
  // Building also writes the checksum back into msg, which the validity check below relies on.
  EXPECT_EQ(msg.checksumA, wire[wire.size() - 2]);
  EXPECT_EQ(msg.checksumB, wire.back());
  EXPECT_TRUE(yq::UBXChecksumValid(msg));
}

TEST(UbxTest, ParseFindsMessagesAmongOtherText) {
  const std::vector<uint8_t> ack = sim::yq::UbxFrame(0x05, 0x01, std::vector<uint8_t>{0x06, 0x24});
  const std::vector<uint8_t> nav5 = sim::yq::UbxFrame(0x06, 0x24, std::vector<uint8_t>(36, 0x11));
  // The lone 0xB5 is followed by the 0xB5 that opens the ack, so the scan must try that second
  // byte as a start too.
  std::vector<uint8_t> text = {'$', 'G', 'P', 'R', 'M', 'C', '\r', '\n', 0xB5};  // a lone sync byte
  text.insert(text.end(), ack.begin(), ack.end());
  text.insert(text.end(), {'x', 'y'});
  text.insert(text.end(), nav5.begin(), nav5.end());

  const std::vector<yq::UBXMsg> found = yq::UBXParse(text.data(), static_cast<int>(text.size()));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].msgClass, 0x05);
  EXPECT_EQ(found[0].id, 0x01);
  EXPECT_EQ(found[0].payload, (std::vector<uint8_t>{0x06, 0x24}));
  EXPECT_EQ(found[1].msgClass, 0x06);
  EXPECT_EQ(found[1].payload.size(), 36u);
  EXPECT_TRUE(yq::UBXChecksumValid(found[0]));
  EXPECT_TRUE(yq::UBXChecksumValid(found[1]));
}

TEST(UbxTest, ParseStopsAtMessagesThatDoNotFit) {
  std::vector<uint8_t> poll = sim::yq::UbxFrame(0x06, 0x24, {});
  // The poll is complete at 8 bytes (2 sync, class, id, 2 length, 2 checksum), yet it is still not
  // returned.
  EXPECT_TRUE(yq::UBXParse(poll.data(), 8).empty()) << "fewer than 9 bytes hold no message";

  std::vector<uint8_t> cut = sim::yq::UbxFrame(0x06, 0x24, std::vector<uint8_t>(36, 0));
  cut.pop_back();  // the last checksum byte never arrived
  EXPECT_TRUE(yq::UBXParse(cut.data(), static_cast<int>(cut.size())).empty());

  // A declared length far beyond the buffer ends the scan, whatever follows.
  std::vector<uint8_t> text = {0xB5, 0x62, 0x06, 0x24, 0xFF, 0xFF};
  text.insert(text.end(), poll.begin(), poll.end());
  // With this byte 9 bytes remain from the poll's start, so lack of room is not why it goes
  // unfound; the declared 65535 bytes ended the scan before it.
  text.push_back('\n');
  EXPECT_TRUE(yq::UBXParse(text.data(), static_cast<int>(text.size())).empty());
}

TEST(UbxTest, DamagedMessagesFailTheChecksum) {
  std::vector<uint8_t> frame = sim::yq::UbxFrame(0x06, 0x24, std::vector<uint8_t>(36, 0x22));
  // The payload starts at index 6, so this changes its fifth byte from 0x22 to 0x23 and leaves the
  // length intact. The message is therefore still found, and only the checksum gives the damage
  // away.
  frame[10] ^= 0x01;  // a payload bit flipped on the way
  frame.push_back(0);
  const std::vector<yq::UBXMsg> found = yq::UBXParse(frame.data(), static_cast<int>(frame.size()));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(yq::UBXChecksumValid(found[0]));
}

}  // namespace
}  // namespace yq_test
