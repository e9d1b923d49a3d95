// Configuration, reads with their time-out, the receive queue, purge, port
// cycle and the EEPROM user area of an open channel.

#include <algorithm>
#include <cstring>

#include "platform/ftd2xx/tests/ftd2xx_fixture.h"
#include "sim/ftdi/eeprom_image.h"

namespace ftd2xx_test {
namespace {

// Drives one simulated single-channel bridge through the FT_ calls and checks both ends: what the
// caller gets back, and what the bridge recorded. Bytes reach the host either from SendToHost or
// as the fixed reply that each FT_Write draws from echo_. FT_GetQueueStatus moves them into a
// queue on the host side, which FT_Read empties before later arrivals, so several tests place
// bytes on both sides of that move. The blank and missing EEPROM cases use the base fixture,
// because SetUp here attaches a bridge with a valid image.
class ChannelIoTest : public Ftd2xxTest {
 protected:
  // The base SetUp must run first: it resets the bus, which would drop a bridge attached earlier.
  // OpenBySerial also records the handle, so TearDown closes it.
  void SetUp() override {
    Ftd2xxTest::SetUp();
    echo_ = std::make_shared<RecordingChannel>(std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44});
    // The image carries the same three strings as the bridge, followed by the user area bytes 1 to
    // 8 that the EEPROM test reads back.
    bridge_ = Attach(0x6001, "VantrelTG", "12345678", {echo_},
                     sim::ftdi::BuildConfigEeprom("Vantrel", "VantrelTG", "12345678",
                                                  {1, 2, 3, 4, 5, 6, 7, 8}));
    handle_ = OpenBySerial("12345678");
  }

  std::shared_ptr<RecordingChannel> echo_;
  int bridge_ = 0;
  FT_HANDLE handle_ = nullptr;
};

TEST_F(ChannelIoTest, ConfigurationReachesTheBridge) {
  ASSERT_EQ(FT_SetBaudRate(handle_, 25000), FT_OK);
  ASSERT_EQ(FT_SetTimeouts(handle_, 1000, 700), FT_OK);
  ASSERT_EQ(FT_SetLatencyTimer(handle_, 2), FT_OK);
  DWORD queued = 0;
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);  // a transfer carries the time-outs
  const sim::ftdi::ChannelState state = sim::ftdi::StateOf(bridge_, 0);
  EXPECT_EQ(state.baudRate, 25000);
  EXPECT_EQ(state.latencyMs, 2);
  EXPECT_EQ(state.readTimeoutMs, 1000);
  EXPECT_EQ(state.writeTimeoutMs, 700);

  // A refused value must not disturb what was set before, so the baud rate is read again from the
  // bridge after the failures.
  EXPECT_EQ(FT_SetBaudRate(handle_, 0), FT_INVALID_BAUD_RATE);
  EXPECT_EQ(FT_SetLatencyTimer(handle_, 0), FT_INVALID_PARAMETER);
  EXPECT_EQ(FT_SetTimeouts(handle_, 0, 1000), FT_INVALID_PARAMETER);
  EXPECT_EQ(sim::ftdi::StateOf(bridge_, 0).baudRate, 25000);
}

TEST_F(ChannelIoTest, ReadReturnsWhatCameOrWhatCameBeforeTheTimeout) {
  ASSERT_EQ(FT_SetTimeouts(handle_, 1000, 1000), FT_OK);
  const std::uint8_t command = 'E';
  DWORD n = 0;
  ASSERT_EQ(FT_Write(handle_, &command, 1, &n), FT_OK);

  std::uint8_t reply[4] = {};
  ASSERT_EQ(FT_Read(handle_, reply, 4, &n), FT_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(reply[0], 0x11);
  EXPECT_EQ(reply[3], 0x44);
  // The fake clock starts at 0 and moves 1 ms with each pause between polls, so 0 shows that the
  // read never paused.
  EXPECT_EQ(Ftd2xxFakeClockMillisForTesting(), 0u) << "a complete reply needs no wait";

  sim::ftdi::SendToHost(bridge_, 0, {0xAA, 0xBB});
  std::uint8_t longer[5] = {};
  // Asking for five bytes when only two come is no error: the read waits out its 1000 ms, then
  // returns FT_OK with n = 2.
  ASSERT_EQ(FT_Read(handle_, longer, 5, &n), FT_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(longer[1], 0xBB);
  EXPECT_GE(Ftd2xxFakeClockMillisForTesting(), 1000u);
  // The upper bound leaves room for two 1 ms pauses beyond the time-out.
  EXPECT_LE(Ftd2xxFakeClockMillisForTesting(), 1002u);
}

TEST_F(ChannelIoTest, QueueStatusCountsReceivedBytesThatReadsThenTakeInOrder) {
  sim::ftdi::SendToHost(bridge_, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  DWORD queued = 0;
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  EXPECT_EQ(queued, 10u);

  std::uint8_t first[4] = {};
  DWORD n = 0;
  ASSERT_EQ(FT_Read(handle_, first, 4, &n), FT_OK);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[3], 4);
  // This byte arrives behind the six still queued on the host: 10 - 4 + 1 = 7, read as 5 to 11
  // with no gap at the join.
  sim::ftdi::SendToHost(bridge_, 0, {11});
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  EXPECT_EQ(queued, 7u);
  std::uint8_t rest[7] = {};
  ASSERT_EQ(FT_Read(handle_, rest, 7, &n), FT_OK);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(rest[0], 5);
  EXPECT_EQ(rest[6], 11);
}

TEST_F(ChannelIoTest, QueueStatusKeepsCountingAfterPartReadsOfAFullQueue) {
  // More than the queue holds, read as a 4-byte header and then a packet at
  // a time: what is waiting at the bridge must keep showing in the count.
  const std::vector<std::uint8_t> stream(200004, 0x5A);
  sim::ftdi::SendToHost(bridge_, 0, stream);
  DWORD got = 0;
  ASSERT_EQ(FT_GetQueueStatus(handle_, &got), FT_OK);
  std::uint8_t header[4] = {};
  // The 4-byte header puts later reads out of step with the queue size. Of a full 65536-byte
  // queue, the header and 31 packets leave 2044 bytes, less than a packet, so the next count must
  // draw on the bridge again.
  ASSERT_EQ(FT_Read(handle_, header, 4, &got), FT_OK);
  std::vector<std::uint8_t> packet(2048);
  for (std::size_t taken = 4; taken < stream.size(); taken += packet.size()) {
    DWORD queued = 0;
    ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
    // The last round expects less than a packet: after the header and 97 packets, 200004 - 198660
    // = 1344 bytes remain.
    ASSERT_GE(queued, std::min<std::size_t>(packet.size(), stream.size() - taken)) << taken;
    DWORD n = 0;
    ASSERT_EQ(FT_Read(handle_, packet.data(), static_cast<DWORD>(packet.size()), &n), FT_OK);
  }
}

TEST_F(ChannelIoTest, PurgeAndCycleDropWhatWasReceived) {
  sim::ftdi::SendToHost(bridge_, 0, {1, 2, 3});
  DWORD queued = 0;
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  // Bytes 1 to 3 are already in the host's queue and 4 is still at the bridge, so the purge has to
  // empty both places.
  sim::ftdi::SendToHost(bridge_, 0, {4});
  ASSERT_EQ(FT_Purge(handle_, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(sim::ftdi::StateOf(bridge_, 0).rxPurges, 1);
  EXPECT_EQ(sim::ftdi::StateOf(bridge_, 0).txPurges, 1);
  EXPECT_EQ(FT_Purge(handle_, 4), FT_INVALID_PARAMETER);

  sim::ftdi::SendToHost(bridge_, 0, {5, 6});
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  // The cycle drops the queued 5 and 6 but leaves the handle open, as the status call after it
  // shows.
  ASSERT_EQ(FT_CyclePort(handle_), FT_OK);
  EXPECT_EQ(sim::ftdi::StateOf(bridge_, 0).resets, 1);
  ASSERT_EQ(FT_GetQueueStatus(handle_, &queued), FT_OK);
  EXPECT_EQ(queued, 0u);
}

TEST_F(ChannelIoTest, ABridgeThatLeftTheBusGivesIoErrors) {
  sim::ftdi::SetUnplugged(bridge_, true);
  std::uint8_t buffer[4] = {};
  DWORD n = 0;
  // The handle is still valid once the bridge is gone, so the calls report an I/O error and not
  // FT_INVALID_HANDLE.
  EXPECT_EQ(FT_Write(handle_, buffer, 4, &n), FT_IO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(FT_Read(handle_, buffer, 4, &n), FT_IO_ERROR);
  EXPECT_EQ(FT_GetQueueStatus(handle_, &n), FT_IO_ERROR);
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FT_Close(handle_), FT_OK);
  // The handle is closed already, so TearDown must not close it a second time.
  opened_.clear();
}

TEST_F(ChannelIoTest, UserAreaIsTheEepromAfterTheStrings) {
  std::uint8_t area[8] = {};
  DWORD n = 0;
  ASSERT_EQ(FT_EE_UARead(handle_, area, 8, &n), FT_OK);
  ASSERT_EQ(n, 8u);
  EXPECT_EQ(area[0], 1);
  EXPECT_EQ(area[7], 8);

  // A larger buffer gets the whole area, up to the checksum word.
  std::uint8_t whole[200] = {};
  ASSERT_EQ(FT_EE_UARead(handle_, whole, sizeof whole, &n), FT_OK);
  // Of the 128 bytes, the last 2 hold the checksum; the strings given here must match those in
  // SetUp for the offset to agree.
  EXPECT_EQ(n, static_cast<DWORD>(128 - 2 - sim::ftdi::UserAreaOffset("Vantrel", "VantrelTG", "12345678")));
  EXPECT_EQ(whole[8], 0xFF);
}

TEST_F(Ftd2xxTest, UserAreaOfBlankOrMissingEeprom) {
  Attach(0x6001, "VantrelTG", "55555555", {}, std::vector<std::uint8_t>(128, 0xFF));
  Attach(0x6001, "VantrelTG", "66666666");
  std::uint8_t area[8] = {};
  // Starting at 99 shows that the first read really stores 0.
  DWORD n = 99;
  EXPECT_EQ(FT_EE_UARead(OpenBySerial("55555555"), area, 8, &n), FT_OK);
  EXPECT_EQ(n, 0u) << "erased string pointers leave no user area";
  EXPECT_EQ(FT_EE_UARead(OpenBySerial("66666666"), area, 8, &n), FT_EEPROM_READ_FAILED);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace ftd2xx_test
