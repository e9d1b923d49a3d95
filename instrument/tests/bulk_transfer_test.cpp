// BulkTransfer over the simulated bus: what each outcome reports, and that a
// transfer is only reused once libusb has given it back (a transfer freed or
// resubmitted while in flight stops the simulated bus with an assertion).

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <memory>
#include <vector>

#include "sim/usb/bus.h"
#include "instrument/transport/usb_bulk_transfer.h"
#include "instrument/transport/usb_device.h"
#include "instrument/tests/support/scripted_unit.h"

namespace instrument_test {

namespace {

using sim::usb::Bus;
using sim::usb::Fault;

constexpr int kBufferBytes = 8192;

class BulkTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = PlugScripted(Identity(4, "ZR80A", "10000001"));
    handle_ = OpenFirstDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(instrument::ClaimUSBInterface(handle_), 0);
    in_ = std::make_unique<instrument::BulkTransfer>(0, handle_, instrument::USBEndpointIn, kBufferBytes);
    out_ = std::make_unique<instrument::BulkTransfer>(0, handle_, instrument::USBEndpointOut, 2048);
  }
  void TearDown() override {
    in_.reset();
    out_.reset();
    instrument::CloseUSBDevice(handle_);
    Bus::UnplugAll();
  }

  // Begin, wait and finish: whether it failed, and the bytes moved.
  std::pair<bool, int> Receive(int len, int timeoutMs) {
    in_->BeginDataXfer(len, timeoutMs);
    const bool failed = in_->WaitForXfer();
    return {failed, in_->FinishDataXfer()};
  }

  std::shared_ptr<ScriptedUnit> unit_;
  libusb_device_handle* handle_ = nullptr;
  std::unique_ptr<instrument::BulkTransfer> in_;
  std::unique_ptr<instrument::BulkTransfer> out_;
};

TEST_F(BulkTransferTest, ReportsTheBytesActuallyMoved) {
  Bus::QueueIn(*unit_, kIn, Pattern(kBufferBytes, 3));
  EXPECT_EQ(Receive(kBufferBytes, 1000), std::make_pair(false, kBufferBytes));
  EXPECT_EQ(std::vector<uint8_t>(in_->DataPtr(), in_->DataPtr() + kBufferBytes),
            Pattern(kBufferBytes, 3));
  EXPECT_EQ(in_->XferLenRequested(), kBufferBytes);

  Bus::InjectFault(*unit_, kIn, Fault::Shorten(100));
  Bus::QueueIn(*unit_, kIn, Pattern(kBufferBytes));
  EXPECT_EQ(Receive(kBufferBytes, 1000), std::make_pair(false, 100))
      << "a short completion counts its real length, not the requested one";

  const std::vector<uint8_t> packet = Pattern(2048, 9);
  Bus::InjectFault(*unit_, kOut, Fault::Shorten(1000));
  ASSERT_EQ(out_->BeginDataXfer(packet.data(), 2048, 1000), 0);
  EXPECT_FALSE(out_->WaitForXfer());
  EXPECT_EQ(out_->FinishDataXfer(), 1000);
  ASSERT_EQ(unit_->OutPackets().size(), 1u);
  EXPECT_EQ(unit_->OutPackets()[0], std::vector<uint8_t>(packet.begin(), packet.begin() + 1000));
}

TEST_F(BulkTransferTest, RefusedSubmissionFailsAtOnceAndTheNextStartsClean) {
  Bus::InjectFault(*unit_, kIn, Fault::RefuseSubmit(LIBUSB_ERROR_BUSY));
  EXPECT_EQ(in_->BeginDataXfer(512, 1000), LIBUSB_ERROR_BUSY);
  EXPECT_TRUE(in_->WaitForXfer());
  EXPECT_EQ(in_->FinishDataXfer(), 0);

  Bus::QueueIn(*unit_, kIn, Pattern(512));
  EXPECT_EQ(Receive(512, 1000), std::make_pair(false, 512));
}

TEST_F(BulkTransferTest, FailedTransfersAreGivenBackAndReusable) {
  struct Case {
    const char* name;
    int timeoutMs;
    int queuedBefore;  // bytes queued before the transfer (whole packets)
    int expectedBytes;
  };
  const Case cases[] = {
      {"own time-out, nothing received", 20, 0, 0},
      {"own time-out after part of the data", 20, 1024, 1024},
      // No libusb time-out at all: the host's bound cancels it and awaits the
      // cancellation (a few seconds).
      {"never ended by libusb", 0, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.queuedBefore > 0) Bus::QueueIn(*unit_, kIn, Pattern(static_cast<size_t>(c.queuedBefore)));
    EXPECT_EQ(Receive(4096, c.timeoutMs), std::make_pair(true, c.expectedBytes)) << c.name;
    Bus::QueueIn(*unit_, kIn, Pattern(4096, 1));
    EXPECT_EQ(Receive(4096, 1000), std::make_pair(false, 4096)) << c.name << ": reused";
  }
}

TEST_F(BulkTransferTest, EndsWithItsDevice) {
  Bus::InjectFault(*unit_, kIn, Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
  EXPECT_TRUE(Receive(512, 1000).first) << "a stall fails like a time-out";

  ASSERT_EQ(in_->BeginDataXfer(512, 5000), 0);
  Bus::Unplug(*unit_);
  EXPECT_TRUE(in_->WaitForXfer());
  EXPECT_EQ(in_->FinishDataXfer(), 0);
  EXPECT_NE(in_->BeginDataXfer(512, 5000), 0) << "the device is gone";
  EXPECT_TRUE(in_->WaitForXfer());
}

TEST_F(BulkTransferTest, DestroyingATransferInFlightCancelsItFirst) {
  ASSERT_EQ(in_->BeginDataXfer(512, 0), 0);
  in_.reset();
  Bus::QueueIn(*unit_, kIn, Pattern(512));
  auto next = std::make_unique<instrument::BulkTransfer>(1, handle_, instrument::USBEndpointIn, 512);
  next->BeginDataXfer(512, 1000);
  EXPECT_FALSE(next->WaitForXfer());
  EXPECT_EQ(next->FinishDataXfer(), 512) << "the data went to the live transfer";
}

}  // namespace

}  // namespace instrument_test
