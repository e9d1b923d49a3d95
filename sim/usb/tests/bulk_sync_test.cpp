// Synchronous bulk transfers: OUT bytes reach the model, IN transfers end as
// USB packets end them, and armed faults shape the next transfers.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <optional>
#include <ostream>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/usb/tests/test_device.h"

namespace sim::usb::testing {
namespace {

// Long enough for a transfer that should wait, short enough for the suite.
constexpr unsigned kShortTimeoutMs = 20;

TEST_F(OpenDeviceTest, OutTransfersReachTheModelInOrder) {
  std::vector<std::uint8_t> first = Pattern(2048);
  std::vector<std::uint8_t> second = Pattern(16, 7);
  int moved = 0;
  ASSERT_EQ(libusb_bulk_transfer(handle_, kOut, first.data(), 2048, &moved, 1000), 0);
  EXPECT_EQ(moved, 2048);
  Bus::InjectFault(*device_, kOut, Fault::Shorten(10));
  ASSERT_EQ(libusb_bulk_transfer(handle_, kOut, second.data(), 16, &moved, 1000), 0);
  EXPECT_EQ(moved, 10) << "a short write moves only part of the bytes";
  const std::vector<TestDevice::OutPacket> expected = {
      {kOut, first}, {kOut, std::vector(second.begin(), second.begin() + 10)}};
  EXPECT_EQ(device_->OutPackets(), expected);
}

TEST_F(OpenDeviceTest, TransferToAnEndpointTheDeviceLacksFails) {
  std::vector<std::uint8_t> buffer(64);
  int moved = -1;
  EXPECT_EQ(libusb_bulk_transfer(handle_, 0x83, buffer.data(), 64, &moved, 1000),
            LIBUSB_ERROR_IO);
  EXPECT_EQ(moved, 0);
}

// Armed faults count down as transfers meet them, per endpoint, and can be
// dropped before any does.
TEST_F(OpenDeviceTest, ArmedFaultsCountDownAndClearDropsThem) {
  Bus::InjectFault(*device_, kOut, Fault::EndWithStatus(LIBUSB_TRANSFER_STALL, 2));
  Bus::InjectFault(*device_, kOut, Fault::Shorten(1));
  Bus::InjectFault(*device_, kIn, Fault::RefuseSubmit(LIBUSB_ERROR_BUSY));
  EXPECT_EQ(Bus::ArmedFaults(*device_, kOut), 3);
  std::vector<std::uint8_t> bytes = Pattern(16);
  int moved = 0;
  EXPECT_EQ(libusb_bulk_transfer(handle_, kOut, bytes.data(), 16, &moved, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(Bus::ArmedFaults(*device_, kOut), 2);
  EXPECT_EQ(Bus::ArmedFaults(*device_, kIn), 1) << "endpoints count apart";
  Bus::ClearFaults(*device_);
  EXPECT_EQ(Bus::ArmedFaults(*device_, kOut), 0);
  EXPECT_EQ(Bus::ArmedFaults(*device_, kIn), 0);
  ASSERT_EQ(libusb_bulk_transfer(handle_, kOut, bytes.data(), 16, &moved, 1000), 0);
  EXPECT_EQ(moved, 16) << "a cleared fault no longer acts";
}

struct InCase {
  const char* name;
  int queued;             // bytes the device queued before the read (pattern from 0)
  bool zeroLengthPacket;  // ... followed by a zero-length packet
  int onDemand;           // bytes the device queues when a read finds too little
  int request;
  int result;
  int transferred;
  int nextTransferred;  // a second read of 4096 bytes: what was left (-1: not checked)
  int nextStart;        // ... and where in the queued bytes it starts

  friend void PrintTo(const InCase& c, std::ostream* os) { *os << c.name; }
};

class BulkInTest : public OpenDeviceTest, public ::testing::WithParamInterface<InCase> {};

// Packets are 512 bytes (RunDescription).
TEST_P(BulkInTest, ReadEndsAsUsbPacketsEndIt) {
  const InCase& c = GetParam();
  if (c.queued > 0 || c.zeroLengthPacket) {
    Bus::QueueIn(*device_, kIn, Pattern(c.queued), c.zeroLengthPacket);
  }
  if (c.onDemand > 0) device_->SetOnDemandReply(Pattern(c.onDemand));
  std::vector<std::uint8_t> buffer(4096);
  int moved = -1;
  EXPECT_EQ(libusb_bulk_transfer(handle_, kIn, buffer.data(), c.request, &moved, kShortTimeoutMs),
            c.result);
  ASSERT_EQ(moved, c.transferred);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + moved), Pattern(moved));
  if (c.nextTransferred < 0) return;
  libusb_bulk_transfer(handle_, kIn, buffer.data(), 4096, &moved, kShortTimeoutMs);
  ASSERT_EQ(moved, c.nextTransferred);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + moved),
            Pattern(moved, static_cast<std::uint8_t>(c.nextStart)));
}

INSTANTIATE_TEST_SUITE_P(
    Packets, BulkInTest,
    ::testing::Values(
        InCase{"ShortPacketEndsTransfer", 1000, false, 0, 4096, 0, 1000, 0, 0},
        InCase{"WholePacketsKeepItWaiting", 1024, false, 0, 4096, LIBUSB_ERROR_TIMEOUT, 1024, 0,
               0},
        InCase{"ZeroLengthPacketEndsIt", 1024, true, 0, 4096, 0, 1024, 0, 0},
        InCase{"FullTransferLeavesTheRest", 1536, false, 0, 1024, 0, 1024, 512, 1024},
        InCase{"LonePacketAfterFullTransfer", 1024, true, 0, 1024, 0, 1024, 0, 0},
        // The overflowing packet's bytes beyond the room are lost, as on the wire.
        InCase{"PacketLargerThanRoomOverflows", 600, false, 0, 100, LIBUSB_ERROR_OVERFLOW, 100,
               88, 512},
        InCase{"NothingQueuedTimesOut", 0, false, 0, 512, LIBUSB_ERROR_TIMEOUT, 0, -1, 0},
        InCase{"DeviceAnswersOnDemand", 0, false, 300, 4096, 0, 300, -1, 0}),
    [](const auto& info) { return info.param.name; });

struct FaultCase {
  const char* name;
  Fault fault;
  int result;
  int transferred;

  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class BulkFaultTest : public OpenDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

// 1000 bytes are queued; the faulted read must leave what it did not take to
// the next one.
TEST_P(BulkFaultTest, FaultShapesOneReadAndSparesTheData) {
  const FaultCase& c = GetParam();
  Bus::QueueIn(*device_, kIn, Pattern(1000));
  Bus::InjectFault(*device_, kIn, c.fault);
  std::vector<std::uint8_t> buffer(4096);
  int moved = -1;
  EXPECT_EQ(libusb_bulk_transfer(handle_, kIn, buffer.data(), 4096, &moved, 0), c.result)
      << "a transfer without time-out must still end at once";
  EXPECT_EQ(moved, c.transferred);
  ASSERT_EQ(libusb_bulk_transfer(handle_, kIn, buffer.data() + moved, 4096 - moved, &moved, 0), 0);
  EXPECT_EQ(moved, 1000 - c.transferred);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + 1000), Pattern(1000));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BulkFaultTest,
    ::testing::Values(
        FaultCase{"Busy", Fault::RefuseSubmit(LIBUSB_ERROR_BUSY), LIBUSB_ERROR_BUSY, 0},
        FaultCase{"TimeOut", Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT), LIBUSB_ERROR_TIMEOUT,
                  0},
        FaultCase{"Stall", Fault::EndWithStatus(LIBUSB_TRANSFER_STALL), LIBUSB_ERROR_PIPE, 0},
        FaultCase{"Error", Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR), LIBUSB_ERROR_IO, 0},
        FaultCase{"Short", Fault::Shorten(100), 0, 100},
        FaultCase{"ShortInsideAPacket", Fault::Shorten(700), 0, 700}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sim::usb::testing
