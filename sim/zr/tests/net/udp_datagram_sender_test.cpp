// Framing of a networked unit's data stream: counters across sends and their
// wrap, payloads waiting for a whole datagram, and each fault as the host's
// socket would see it.

#include "sim/zr/udp_datagram_sender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sim::zr::testing {
namespace {

// Even, so that two halves make exactly one payload and a truncated datagram has a whole number of
// bytes.
constexpr std::size_t kPayload = 16;

struct Arrived {
  std::uint16_t counter;
  std::size_t payloadBytes;
  std::uint8_t firstByte;
};

class DatagramSenderTest : public ::testing::Test {
 protected:
  // Starting at 65534 puts the 16-bit wrap inside the first four datagrams: 65534, 65535, 0, 1.
  explicit DatagramSenderTest(std::uint16_t firstCounter = 65534)
      : sender_(firstCounter, [this](std::span<const std::uint8_t> d) {
          ASSERT_GE(d.size(), kDatagramHeaderBytes);
          for (std::size_t i = 2; i < kDatagramHeaderBytes; ++i) EXPECT_EQ(d[i], 0);
          // The counter is little-endian: bytes 0xFE, 0xFF read as 65534. A datagram with a header
          // alone is recorded with first byte 0.
          wire_.push_back({static_cast<std::uint16_t>(d[0] | d[1] << 8), d.size() - kDatagramHeaderBytes,
                           d.size() > kDatagramHeaderBytes ? d[kDatagramHeaderBytes] : std::uint8_t{0}});
        }) {}

  // `n` payloads whose bytes all hold the payload's number.
  void SendPayloads(std::size_t n) {
    std::vector<std::uint8_t> stream;
    // next_ runs on across calls, so without faults a payload's byte equals its index in wire_.
    for (std::size_t i = 0; i < n; ++i) stream.insert(stream.end(), kPayload, static_cast<std::uint8_t>(next_++));
    sender_.Send(stream, kPayload);
  }

  std::vector<std::uint16_t> Counters() const {
    std::vector<std::uint16_t> counters;
    for (const Arrived& a : wire_) counters.push_back(a.counter);
    return counters;
  }

  // Its callback writes to wire_, which is constructed after it, so nothing may be sent before the
  // fixture is complete.
  DatagramSender sender_;
  std::vector<Arrived> wire_;
  int next_ = 0;
};

TEST_F(DatagramSenderTest, CountersRunOnAcrossSendsAndWrap) {
  SendPayloads(2);
  SendPayloads(2);
  EXPECT_EQ(Counters(), (std::vector<std::uint16_t>{65534, 65535, 0, 1}));
  for (std::size_t i = 0; i < wire_.size(); ++i) {
    EXPECT_EQ(wire_[i].payloadBytes, kPayload);
    EXPECT_EQ(wire_[i].firstByte, i);
  }
  EXPECT_EQ(sender_.DatagramsFramed(), 4u);
}

TEST_F(DatagramSenderTest, BytesShortOfAPayloadWaitForMore) {
  const std::vector<std::uint8_t> half(kPayload / 2, 7);
  sender_.Send(half, kPayload);
  EXPECT_TRUE(wire_.empty());
  sender_.Send(half, kPayload);
  ASSERT_EQ(wire_.size(), 1u);
  EXPECT_EQ(wire_[0].payloadBytes, kPayload);

  sender_.Send(half, kPayload);
  // Without this the two halves, 8 + 8 bytes, would make a second datagram; with it the last half
  // is again too short.
  sender_.DiscardPending();
  sender_.Send(half, kPayload);
  EXPECT_EQ(wire_.size(), 1u);
}

// Both expectations are in arrival order. SIZE_MAX matches no index, so in those cases every
// datagram must have its full size.
struct FaultCase {
  const char* name;
  DatagramFault fault;
  std::vector<std::uint16_t> counters;  // as they arrive, for datagrams 65534 .. 1
  std::size_t truncatedAt;              // index of a half-size datagram, or SIZE_MAX
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DatagramFaultTest : public DatagramSenderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DatagramFaultTest, HitsTheDatagramItWasArmedFor) {
  // The 1 counts from zero, so the fault hits the second datagram, 65535. The swap needs the third
  // one as well: 0 arrives first, then 65535.
  sender_.InjectFault(GetParam().fault, 1);
  SendPayloads(4);
  EXPECT_EQ(Counters(), GetParam().counters);
  for (std::size_t i = 0; i < wire_.size(); ++i) {
    EXPECT_EQ(wire_[i].payloadBytes, i == GetParam().truncatedAt ? kPayload / 2 : kPayload) << i;
  }
  // One datagram only: the next ones arrive as they were framed.
  wire_.clear();
  SendPayloads(1);
  // The same for each fault: a dropped datagram still uses up its counter and a duplicate takes no
  // new one, so after 65534 to 1 comes 2.
  EXPECT_EQ(Counters(), (std::vector<std::uint16_t>{2}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DatagramFaultTest,
    ::testing::Values(FaultCase{"Drop", DatagramFault::kDrop, {65534, 0, 1}, SIZE_MAX},
                      FaultCase{"Duplicate", DatagramFault::kDuplicate, {65534, 65535, 65535, 0, 1}, SIZE_MAX},
                      FaultCase{"Swap", DatagramFault::kSwapWithNext, {65534, 0, 65535, 1}, SIZE_MAX},
                      FaultCase{"Truncate", DatagramFault::kTruncate, {65534, 65535, 0, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim::zr::testing
