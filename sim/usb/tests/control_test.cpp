// Control requests, synchronous and asynchronous: vendor requests reach the
// model, standard descriptor requests are answered by the bus, and armed
// faults fail the requests they were armed for.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <optional>
#include <ostream>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/usb/tests/test_device.h"

namespace sim::usb::testing {
namespace {

// Sends control requests to endpoint 0 of an opened device and checks the byte count or error that
// libusb returns. Rows of ControlCase drive one shared body, which arms the row's fault if it has
// one, makes the request, and then compares the data on the side it moved to. Two separate tests
// cover what a single row cannot: a fault that spans several requests, and a submitted transfer
// whose callback runs during event handling.
struct ControlCase {
  const char* name;
  std::uint8_t requestType;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t length;
  std::optional<Fault> fault;
  int result;  // bytes moved or libusb_error

  // GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
  // raw bytes.
  friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }
};

class ControlTest : public OpenDeviceTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, SynchronousRequestGivesTheDevicesAnswer) {
  const ControlCase& c = GetParam();
  if (c.fault) Bus::InjectFault(*device_, 0, *c.fault);
  // A read must overwrite this filler: it starts at 0xA0 while the device's reply starts at 1, so
  // an untouched buffer cannot pass.
  std::vector<std::uint8_t> data = Pattern(c.length, 0xA0);
  EXPECT_EQ(libusb_control_transfer(handle_, c.requestType, c.request, c.value, 0, data.data(),
                                    c.length, 1000),
            c.result);
  // An error code is negative and must not become a length. Shorten(2) on a 4-byte read leaves 1,
  // 2 to compare.
  if (c.requestType == kVendorIn && c.result > 0) {
    EXPECT_EQ(std::vector(data.begin(), data.begin() + c.result), Pattern(c.result, 1));
  }
  // Compares the whole buffer, so a successful write row must expect its full length to move.
  if (c.requestType == kVendorOut && c.result > 0) {
    EXPECT_EQ(device_->Written(), data);
  }
}

constexpr std::uint8_t kStandardIn = LIBUSB_ENDPOINT_IN;
// The descriptor type sits in the high byte of the value and the index in the low byte: 1 << 8 is
// 0x0100, device descriptor 0.
constexpr std::uint16_t kDeviceDescriptor = LIBUSB_DT_DEVICE << 8;

INSTANTIATE_TEST_SUITE_P(
    Requests, ControlTest,
    ::testing::Values(
        ControlCase{"VendorIn", kVendorIn, kRequestRead, 0, 4, std::nullopt, 4},
        ControlCase{"VendorOut", kVendorOut, kRequestWrite, 0, 3, std::nullopt, 3},
        ControlCase{"UnknownRequestStalls", kVendorIn, 0x77, 0, 4, std::nullopt,
                    LIBUSB_ERROR_PIPE},
        ControlCase{"DeviceDescriptor", kStandardIn, LIBUSB_REQUEST_GET_DESCRIPTOR,
                    kDeviceDescriptor, 64, std::nullopt, LIBUSB_DT_DEVICE_SIZE},
        ControlCase{"InjectedStall", kVendorIn, kRequestRead, 0, 4,
                    Fault::EndWithStatus(LIBUSB_TRANSFER_STALL), LIBUSB_ERROR_PIPE},
        ControlCase{"InjectedTimeOut", kVendorOut, kRequestWrite, 0, 4,
                    Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT), LIBUSB_ERROR_TIMEOUT},
        ControlCase{"InjectedRefusal", kVendorIn, kRequestRead, 0, 4,
                    Fault::RefuseSubmit(LIBUSB_ERROR_IO), LIBUSB_ERROR_IO},
        ControlCase{"InjectedShortReply", kVendorIn, kRequestRead, 0, 4, Fault::Shorten(2), 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(OpenDeviceTest, ControlFaultLastsForItsCountOnly) {
  // A count of 2 fails the first two requests; the third gets its 4 bytes.
  Bus::InjectFault(*device_, 0, Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR, 2));
  unsigned char reply[4];
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorIn, kRequestRead, 0, 0, reply, 4, 1000),
            LIBUSB_ERROR_IO);
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorIn, kRequestRead, 0, 0, reply, 4, 1000),
            LIBUSB_ERROR_IO);
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorIn, kRequestRead, 0, 0, reply, 4, 1000), 4);
}

TEST_F(OpenDeviceTest, AsynchronousControlRequestCompletesOnEventHandling) {
  constexpr int kReplyLength = 2;
  std::vector<unsigned char> buffer(LIBUSB_CONTROL_SETUP_SIZE + kReplyLength);
  // Must come before the transfer is filled, which reads the length from this setup packet: 8 + 2
  // = 10 bytes.
  libusb_fill_control_setup(buffer.data(), kVendorIn, kRequestRead, 0, 0, kReplyLength);
  Completion completion;
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  libusb_fill_control_transfer(transfer, handle_, buffer.data(), Completion::Record, &completion,
                               2000);
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);
  EXPECT_EQ(completion.calls, 0) << "callbacks come only from event handling";
  HandleEventsUntil(completion);
  EXPECT_EQ(completion.calls, 1);
  EXPECT_EQ(completion.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(completion.actual, kReplyLength) << "the setup packet is not counted";
  EXPECT_EQ(libusb_control_transfer_get_data(transfer)[0], 1);
  EXPECT_EQ(libusb_control_transfer_get_data(transfer)[1], 2);
  libusb_free_transfer(transfer);
}

}  // namespace
}  // namespace sim::usb::testing
