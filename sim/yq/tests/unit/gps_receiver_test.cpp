// The YQ70's GPS receiver as the aux blocks show it: the PPS edge and
// sequence number, the ring window holding the last second's sentences (also
// across the ring's end), and the UBX exchange of CFG-NAV5.

#include "sim/yq/gps_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sim::yq {
namespace {

constexpr std::uint64_t kSecond = kTicksPerSecond;

// The ring's words from the read index up to the write index, as text.
std::string Window(const AuxFields& f) {
  std::string text;
  for (std::uint32_t w = f.ringReadIndex; w != f.ringWriteIndex; w = (w + 1) % kNmeaRingWords) {
    for (int b = 0; b < 4; ++b) text.push_back(static_cast<char>(f.nmeaRing[w] >> (8 * b)));
  }
  return text;
}

AuxFields Fill(const GpsReceiver& gps) {
  AuxFields f;
  gps.Fill(f);
  return f;
}

std::vector<std::uint8_t> Nav5Poll() { return UbxFrame(0x06, 0x24, {}); }

TEST(YqGpsReceiver, EachEdgeShowsTheSentencesOfTheSecondThatEnded) {
  GpsReceiver gps;
  GpsScene scene;
  scene.present = true;
  scene.utcAtTickZero = 1700000000;  // 2023-11-14 22:13:20 UTC
  gps.SetScene(scene);

  gps.Advance(kSecond + kSecond / 2);
  AuxFields f = Fill(gps);
  EXPECT_EQ(f.ppsSequence, 1u);
  EXPECT_EQ(f.ppsTicks, kSecond);
  EXPECT_EQ(f.statusWord & kStatusGpsDisciplined, kStatusGpsDisciplined);
  EXPECT_EQ(f.timebaseDac, scene.disciplinedDac);
  std::string text = Window(f);
  EXPECT_EQ(text.rfind("$GPRMC,221320.00,A,4807.0380,N,01131.0020,E,", 0), 0u) << text;
  EXPECT_NE(text.find(",141123,"), std::string::npos) << text;
  EXPECT_NE(text.find("$GPGGA,221320.00,"), std::string::npos) << text;

  // Round the ring a few times: the window stays the last second's text.
  for (std::uint64_t edge = 2; edge <= 40; ++edge) gps.Advance(edge * kSecond);
  f = Fill(gps);
  EXPECT_EQ(f.ppsSequence, 40u % 4);
  text = Window(f);
  EXPECT_EQ(text.rfind("$GPRMC,221359.00,A,", 0), 0u) << text;
  EXPECT_NE(text.find("*"), std::string::npos);

  gps.Advance(40 * kSecond + 100);
  EXPECT_EQ(Window(Fill(gps)), text) << "no edge, same window";
}

TEST(YqGpsReceiver, WithoutReceiverNothingMoves) {
  GpsReceiver gps;
  gps.Advance(5 * kSecond);
  gps.Receive(Nav5Poll());
  const AuxFields f = Fill(gps);
  EXPECT_EQ(f.ppsTicks, 0u);
  EXPECT_EQ(f.ringReadIndex, f.ringWriteIndex);
  EXPECT_EQ(f.statusWord, 0u);
  EXPECT_EQ(gps.UbxMessagesReceived(), 0);
}

TEST(YqGpsReceiver, AnswersNav5PollAndTakesNewSettingsAtTheNextEdge) {
  GpsReceiver gps;
  GpsScene scene;
  scene.present = true;
  gps.SetScene(scene);
  gps.Advance(kSecond);

  // The host's write words pad the message with zero bytes.
  std::vector<std::uint8_t> written = Nav5Poll();
  written.resize(12, 0);
  gps.Receive(written);
  EXPECT_EQ(Window(Fill(gps)).find("\xB5\x62"), std::string::npos) << "replies wait for the edge";
  gps.Advance(2 * kSecond);
  std::string text = Window(Fill(gps));
  const std::size_t reply = text.find("\xB5\x62\x06\x24");
  ASSERT_NE(reply, std::string::npos);
  ASSERT_GE(text.size(), reply + 8 + kNav5PayloadBytes);
  EXPECT_EQ(text[reply + 4], 36);
  EXPECT_EQ(text[reply + 8 + 2], 0) << "portable platform by default";
  const auto checksum = UbxChecksum(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + reply + 2, 40));
  EXPECT_EQ(static_cast<std::uint8_t>(text[reply + 6 + 36]), checksum[0]);
  EXPECT_EQ(static_cast<std::uint8_t>(text[reply + 7 + 36]), checksum[1]);

  std::array<std::uint8_t, kNav5PayloadBytes> settings = gps.Nav5Settings();
  settings[2] = 4;  // automotive
  std::vector<std::uint8_t> set = UbxFrame(0x06, 0x24, settings);
  std::vector<std::uint8_t> damaged = set;
  damaged[10] ^= 1;
  gps.Receive(damaged);
  EXPECT_EQ(gps.Nav5Settings()[2], 0) << "a bad checksum is ignored";
  gps.Receive(set);
  EXPECT_EQ(gps.Nav5Settings()[2], 4);
  EXPECT_EQ(gps.UbxMessagesReceived(), 2);
  gps.Advance(3 * kSecond);
  text = Window(Fill(gps));
  EXPECT_NE(text.find(std::string("\xB5\x62\x05\x01\x02\x00\x06\x24", 8)), std::string::npos);
}

TEST(YqGpsReceiver, UbxChecksumIsFletcher8) {
  const std::uint8_t bytes[] = {0x06, 0x24, 0x00, 0x00};
  const auto checksum = UbxChecksum(bytes);
  EXPECT_EQ(checksum[0], 0x2A);
  EXPECT_EQ(checksum[1], 0x84);
}

}  // namespace
}  // namespace sim::yq
