// Devices on the bus: listing, descriptors and strings, opening, interfaces
// and kernel drivers, bus-call faults, re-enumeration.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/usb/tests/test_device.h"

namespace sim::usb::testing {
namespace {

// Plugs simulated devices into the bus and checks what libusb calls then report about them, from
// listing and strings to claims, driver binding and restarts. The fixture only sets up the default
// context, so each of its tests plugs its own devices and opens them through OpenFirstDevice or
// from a list. ListDevices passes one reference per device to its caller, and Unreference gives
// them back. Faults, foreign claims and restart identities are set before the calls they should
// affect. The error-name test needs neither a context nor a device.
class BusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(libusb_init(nullptr), 0); }
  void TearDown() override {
    // Runs even after a failed ASSERT in the test body, so no plugged device is left for the next
    // test.
    Bus::UnplugAll();
    libusb_exit(nullptr);
  }
};

// Each call takes fresh references, so each result needs its own Unreference. A failed listing
// gives an empty vector.
std::vector<libusb_device*> ListDevices() {
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(nullptr, &list);
  // A negative n is an error code and leaves the list null; treating it as 0 keeps the range
  // empty.
  std::vector<libusb_device*> devices(list, list + (n > 0 ? n : 0));
  libusb_free_device_list(list, 0);  // the caller unreferences each device
  return devices;
}

void Unreference(const std::vector<libusb_device*>& devices) {
  for (libusb_device* dev : devices) libusb_unref_device(dev);
}

TEST_F(BusTest, ListsDevicesInPlugOrderWithDescriptorsAndStrings) {
  DeviceDescription second = RunDescription();
  // Product 4 against 6 tells the two entries apart, so the checks below also prove the plug
  // order.
  second.productId = 4;
  second.manufacturer.clear();
  second.serial = "87654321";
  Bus::Plug(std::make_shared<TestDevice>(), RunDescription());
  Bus::Plug(std::make_shared<TestDevice>(), second);

  const std::vector<libusb_device*> devices = ListDevices();
  ASSERT_EQ(devices.size(), 2u);
  libusb_device_descriptor first{};
  libusb_device_descriptor other{};
  ASSERT_EQ(libusb_get_device_descriptor(devices[0], &first), 0);
  ASSERT_EQ(libusb_get_device_descriptor(devices[1], &other), 0);
  EXPECT_EQ(first.idVendor, kVendorId);
  EXPECT_EQ(first.idProduct, 6);
  EXPECT_EQ(first.bcdDevice, 0x0102);
  EXPECT_EQ(other.idProduct, 4);
  EXPECT_EQ(other.iManufacturer, 0) << "a device without the string has no index for it";
  EXPECT_EQ(libusb_get_bus_number(devices[0]), libusb_get_bus_number(devices[1]));
  EXPECT_NE(libusb_get_device_address(devices[0]), libusb_get_device_address(devices[1]));

  // The first list's references are still held here. Without them the objects could be freed
  // between the listings, and comparing pointers would prove nothing.
  const std::vector<libusb_device*> again = ListDevices();
  EXPECT_EQ(again, devices) << "a device held by the caller is listed as the same object";
  Unreference(again);

  libusb_device_handle* handle = nullptr;
  ASSERT_EQ(libusb_open(devices[0], &handle), 0);
  EXPECT_EQ(libusb_get_device(handle), devices[0]);
  struct Case {
    std::uint8_t index;
    int bufferSize;
    int result;
    std::string text;
  };
  // Results count characters without the terminating zero: "Test Maker" gives 10, and a 5-byte
  // buffer holds 4 characters plus the zero. Index 0 is where USB keeps the language table, so it
  // names no text.
  const Case cases[] = {
      {first.iManufacturer, 256, 10, "Test Maker"},
      {first.iProduct, 256, 8, "Test Run"},
      {first.iSerialNumber, 256, 8, "12345678"},
      {first.iSerialNumber, 5, 4, "1234"},  // cut to fit with its terminating zero
      {0, 256, LIBUSB_ERROR_INVALID_PARAM, ""},
      {9, 256, LIBUSB_ERROR_PIPE, ""},  // the device stalls an unknown string
  };
  for (const Case& c : cases) {
    unsigned char text[256] = {};
    EXPECT_EQ(libusb_get_string_descriptor_ascii(handle, c.index, text, c.bufferSize), c.result)
        << "index " << int{c.index} << ", buffer " << c.bufferSize;
    if (c.result >= 0) {
      EXPECT_EQ(reinterpret_cast<const char*>(text), c.text);
    }
  }
  libusb_close(handle);
  Unreference(devices);
}

TEST_F(BusTest, UnitWithoutAccessIsListedButDoesNotOpen) {
  DeviceDescription locked = RunDescription();
  locked.openError = LIBUSB_ERROR_ACCESS;
  Bus::Plug(std::make_shared<TestDevice>(), locked);
  // OpenFirstDevice turns every failure into null, so the error code itself is checked by opening
  // from the list below.
  EXPECT_EQ(OpenFirstDevice(), nullptr);
  const std::vector<libusb_device*> devices = ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  libusb_device_handle* handle = nullptr;
  EXPECT_EQ(libusb_open(devices[0], &handle), LIBUSB_ERROR_ACCESS);
  Unreference(devices);
}

// Another program's claim: this process opens the unit but cannot claim it or
// move bulk data, while its control requests still reach the unit and the
// writes among them are counted; a restart of the unit ends the hold.
TEST_F(BusTest, UnitHeldByAnotherProgramOpensButIsNotClaimed) {
  auto device = std::make_shared<TestDevice>();
  Bus::Plug(device, RunDescription());
  // Needed before the restart request: the model re-enumerates with whatever identity is stored at
  // that moment.
  device->SetRestartIdentity(RunDescription());
  Bus::SetClaimedByAnotherProgram(*device, true);
  libusb_device_handle* handle = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(libusb_set_configuration(handle, 1), LIBUSB_ERROR_BUSY);
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  int moved = -1;
  EXPECT_EQ(libusb_bulk_transfer(handle, kOut, bytes, sizeof bytes, &moved, 100), LIBUSB_ERROR_BUSY);
  // The refusal must happen before the model sees any bytes, not only show in the return value.
  EXPECT_TRUE(device->OutPackets().empty());

  EXPECT_EQ(libusb_control_transfer(handle, kVendorIn, kRequestRead, 0, 0, bytes, 2, 100), 2);
  EXPECT_EQ(Bus::WritesWhileClaimedByAnotherProgram(*device), 0) << "a read writes nothing";
  EXPECT_EQ(libusb_control_transfer(handle, kVendorOut, kRequestWrite, 0, 0, bytes, 2, 100), 2);
  EXPECT_EQ(Bus::WritesWhileClaimedByAnotherProgram(*device), 1);
  // The restart carries no data but is an OUT request, so it raises the count from 1 to 2.
  EXPECT_EQ(libusb_control_transfer(handle, kVendorOut, kRequestRestart, 0, 0, nullptr, 0, 100), 0);
  EXPECT_EQ(Bus::WritesWhileClaimedByAnotherProgram(*device), 2) << "counted across the restart";
  libusb_close(handle);

  // The old handle does not survive the restart, so the claim is tried on a newly opened one.
  handle = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(libusb_claim_interface(handle, 0), 0) << "the restart dropped the other program's hold";
  libusb_close(handle);
  Bus::Unplug(*device);
  EXPECT_EQ(Bus::WritesWhileClaimedByAnotherProgram(*device), 0);
}

TEST_F(BusTest, InitAndListingFailForTheArmedNumberOfCalls) {
  Bus::FailCalls(BusCall::kInit, LIBUSB_ERROR_OTHER);
  // A context of its own, so that this init and exit pair leaves the fixture's default context
  // alone.
  libusb_context* ctx = nullptr;
  EXPECT_EQ(libusb_init(&ctx), LIBUSB_ERROR_OTHER);
  ASSERT_EQ(libusb_init(&ctx), 0);
  libusb_exit(ctx);

  Bus::Plug(std::make_shared<TestDevice>(), RunDescription());
  // Armed for two calls: both fail, and the third lists the one plugged device.
  Bus::FailCalls(BusCall::kGetDeviceList, LIBUSB_ERROR_NO_MEM, 2);
  libusb_device** list = nullptr;
  EXPECT_EQ(libusb_get_device_list(nullptr, &list), LIBUSB_ERROR_NO_MEM);
  EXPECT_EQ(libusb_get_device_list(nullptr, &list), LIBUSB_ERROR_NO_MEM);
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
  libusb_free_device_list(list, 1);
}

TEST_F(BusTest, InterfacesFollowClaimAndKernelDriverRules) {
  DeviceDescription description = RunDescription();
  // Interfaces 0 and 1 exist. Claiming 2 is a valid number that is not found, while 40 is beyond
  // the 32 interfaces libusb can track.
  description.interfaceCount = 2;
  description.kernelDriverBound = true;
  Bus::Plug(std::make_shared<TestDevice>(), description);
  libusb_device_handle* handle = OpenFirstDevice();
  libusb_device_handle* other = OpenFirstDevice();
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(other, nullptr);

  EXPECT_EQ(libusb_claim_interface(handle, 2), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_claim_interface(handle, 40), LIBUSB_ERROR_INVALID_PARAM);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY) << "the host driver holds it";

  // The setting belongs to this handle: its claim unbinds the driver and its release binds it
  // again. The other handle never sets it and has to detach by hand.
  ASSERT_EQ(libusb_set_auto_detach_kernel_driver(handle, 1), 0);
  EXPECT_EQ(libusb_claim_interface(handle, 0), 0);
  EXPECT_EQ(libusb_claim_interface(handle, 0), 0) << "claiming again is harmless";
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 0);
  EXPECT_EQ(libusb_claim_interface(other, 0), LIBUSB_ERROR_BUSY);
  // Even the handle that holds the claim cannot change the configuration while an interface is
  // claimed.
  EXPECT_EQ(libusb_set_configuration(handle, 1), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(libusb_release_interface(handle, 0), 0);
  EXPECT_EQ(libusb_release_interface(handle, 0), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1) << "auto-detach binds it again";

  // Interface 1 still has its driver, so the first detach works and the second finds nothing
  // bound. Interface 5 does not exist, which is a different error.
  EXPECT_EQ(libusb_detach_kernel_driver(other, 1), 0);
  EXPECT_EQ(libusb_detach_kernel_driver(other, 1), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_detach_kernel_driver(other, 5), LIBUSB_ERROR_INVALID_PARAM);
  EXPECT_EQ(libusb_set_configuration(other, 1), LIBUSB_ERROR_BUSY) << "interface 0 is bound";
  EXPECT_EQ(libusb_detach_kernel_driver(other, 0), 0);
  // Works only now that no interface is claimed or bound to a driver.
  EXPECT_EQ(libusb_set_configuration(other, 1), 0);
  EXPECT_EQ(libusb_set_configuration(other, 7), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_claim_interface(other, 0), 0);
  EXPECT_EQ(libusb_reset_device(other), 0);
  libusb_close(other);
  EXPECT_EQ(libusb_claim_interface(handle, 0), 0) << "closing a handle frees its interfaces";
  libusb_close(handle);
}

TEST_F(BusTest, RestartedUnitComesBackWithNewIdentityAndOldHandleIsDead) {
  DeviceDescription boot = RunDescription();
  // Differs from the run identity's 6, so the checks at the end can tell which identity came back.
  boot.productId = 4;
  boot.product = "Test Boot";
  auto device = std::make_shared<TestDevice>();
  device->SetRestartIdentity(RunDescription());
  Bus::Plug(device, boot);

  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
  // This extra reference keeps the old device object alive after the list is freed and the unit
  // restarts, so its address and its refusal to open can still be checked.
  libusb_device* old = libusb_ref_device(list[0]);
  libusb_free_device_list(list, 1);
  const std::uint8_t oldAddress = libusb_get_device_address(old);
  libusb_device_handle* handle = nullptr;
  ASSERT_EQ(libusb_open(old, &handle), 0);
  ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
  std::vector<std::uint8_t> buffer(512);
  Completion pending;
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  // The time-out of 0 means none, and nothing is queued, so only the restart can end this read.
  // The buffer and the completion must outlive it.
  libusb_fill_bulk_transfer(transfer, handle, kIn, buffer.data(), 512, Completion::Record,
                            &pending, 0);
  ASSERT_EQ(libusb_submit_transfer(transfer), 0);

  EXPECT_EQ(libusb_control_transfer(handle, kVendorOut, kRequestRestart, 0, 0, nullptr, 0, 1000),
            0)
      << "the unit acknowledges the request before it restarts";
  // The pending read is completed with an error rather than dropped, so its owner learns that it
  // may free or reuse it.
  HandleEventsUntil(pending);
  EXPECT_EQ(pending.status, LIBUSB_TRANSFER_NO_DEVICE);

  unsigned char text[64];
  int moved = -1;
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle, 2, text, sizeof text),
            LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_bulk_transfer(handle, kOut, buffer.data(), 16, &moved, 100),
            LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(moved, 0);
  // Resubmitting is allowed because the callback has run. As the submit fails, nothing is in
  // flight and the transfer can be freed below.
  EXPECT_EQ(libusb_submit_transfer(transfer), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
  libusb_device_handle* stale = nullptr;
  EXPECT_EQ(libusb_open(old, &stale), LIBUSB_ERROR_NO_DEVICE);
  libusb_free_transfer(transfer);
  libusb_close(handle);
  libusb_unref_device(old);

  libusb_device_handle* reborn = OpenFirstDevice();
  ASSERT_NE(reborn, nullptr);
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(libusb_get_device(reborn), &descriptor);
  EXPECT_EQ(descriptor.idProduct, 6);
  // The unit returns as a new device with a new address, so a host cannot mistake it for the old
  // one.
  EXPECT_NE(libusb_get_device_address(libusb_get_device(reborn)), oldAddress);
  // "Test Run" has 8 characters and "Test Boot" 9, so the length alone shows the new identity.
  ASSERT_EQ(libusb_get_string_descriptor_ascii(reborn, descriptor.iProduct, text, sizeof text), 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "Test Run");
  libusb_close(reborn);
}

TEST(ErrorNames, NameAndDescribeErrorsAndStatuses) {
  struct Case {
    int code;
    const char* name;
    const char* text;
  };
  // Errors are negative while a transfer status such as cancelled is positive, so one lookup can
  // name both. The status has a name but no text of its own, and -50 is no libusb code, so it gets
  // both fallbacks.
  const Case cases[] = {
      {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
      {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE",
       "No such device (it may have been disconnected)"},
      {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER", "Other error"},
      {LIBUSB_TRANSFER_CANCELLED, "LIBUSB_TRANSFER_CANCELLED", "Unknown error"},
      {-50, "**UNKNOWN**", "Unknown error"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(libusb_error_name(c.code), c.name);
    EXPECT_STREQ(libusb_strerror(c.code), c.text);
  }
}

}  // namespace
}  // namespace sim::usb::testing
