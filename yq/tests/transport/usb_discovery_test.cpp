// Finding YQ70 units: vendor and product ID for the device list and the
// lookup by serial number, the exact product string for the program, the
// 8-character serial number, and units this process has open left out. Then
// the status poll against units that get ready or never do.

#include "yq/core/transport/usb_discovery.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/yq/usb_identity.h"
#include "sim/yq/usb_unit.h"
#include "yq/core/transport/usb_requests.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace yq {

// Beside BootState (namespace yq), where the vector comparison and gtest look.
static bool operator==(const yq::BootState& a, const yq::BootState& b) {
  // Compares field by field. A field added to BootState must be added here too, or the list
  // comparisons below will pass over it.
  return a.serial == b.serial && a.isRun == b.isRun && a.type == b.type;
}

}  // namespace yq

namespace yq_test {
namespace {

using sim::usb::Bus;
using sim::usb::DeviceDescription;

// Not based on UnitTest: discovery needs no cache folder, and the one test that waits brings its
// own fake clock. TearDown clears the bus but not the set of open serials.
class DiscoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { Bus::UnplugAll(); }

  // A device that only shows itself: enough for discovery.
  void PlugDescribed(const std::string& product, const std::string& serial,
                     uint16_t vendorId = sim::yq::kVendorId, uint16_t productId = sim::yq::kProductId) {
    // Starts from the description of a real run unit and replaces the IDs and both strings, so
    // that whatever differs from a normal unit is what the caller passed in.
    DeviceDescription d = sim::yq::Describe(sim::yq::Program::kRun, 1);
    d.vendorId = vendorId;
    d.productId = productId;
    d.product = product;
    d.serial = serial;
    Bus::Plug(std::make_shared<sim::usb::DeviceModel>(), d);
  }
};

TEST_F(DiscoveryTest, ListsUnitsByIdsAndProgramsByProductString) {
  PlugDescribed("YQ70 Boot", "10000001");
  PlugDescribed("YQ70", "10000002");
  PlugDescribed("YQ70", "1000003");     // 7 characters
  PlugDescribed("YQ70", "100000004");   // 9 characters
  PlugDescribed("YQ70 Boot ", "10000005");  // a trailing blank: neither program
  PlugDescribed("YQ70X", "10000006");
  PlugDescribed("YQ70", "10000007", sim::yq::kVendorId, 4);  // another product
  PlugDescribed("YQ70", "10000008", 0x1234, 12);              // another maker

  // This list goes by vendor ID, product ID and an 8-character serial number. The product string
  // plays no part, so 10000005 and 10000006 are included although they name neither program, and
  // the serials of 7 and 9 characters drop out.
  EXPECT_EQ(yq::GetAvailableDeviceSerialNumbers({yq::kYQ70ProductId}),
            (std::vector<int>{10000001, 10000002, 10000005, 10000006}));
  EXPECT_EQ(yq::GetAvailableDeviceSerialNumbers({}),
            (std::vector<int>{10000001, 10000002, 10000005, 10000006, 10000007}))
      << "an empty list takes every product of the maker";
  // Here it is the other way round: 10000007 and 10000008 are listed despite their foreign IDs
  // because their string is exactly that of the run program, while 10000005 and 10000006 are
  // missing because theirs is not exact.
  EXPECT_EQ(yq::GetAllDevices(), (std::vector<yq::BootState>{{10000001, false, yq::yqDeviceTypeYQ70},
                                                       {10000002, true, yq::yqDeviceTypeYQ70},
                                                       {10000007, true, yq::yqDeviceTypeYQ70},
                                                       {10000008, true, yq::yqDeviceTypeYQ70}}))
      << "the product string decides, not the IDs";

  struct Lookup {
    int serial;
    bool found, boot, run;
  };
  // The lookup needs both IDs and the serial length to match, then the string sorts the unit found
  // into boot, run or neither. 10000005 is found yet is neither, and 10000007 is not found
  // although GetAllDevices lists it.
  const Lookup lookups[] = {
      {10000001, true, true, false}, {10000002, true, false, true},  {10000005, true, false, false},
      {10000006, true, false, false}, {10000007, false, false, false}, {10000008, false, false, false},
      {1000003, false, false, false}, {100000004, false, false, false},
  };
  for (const Lookup& l : lookups) {
    libusb_device_handle* handle = yq::GetUSBDeviceHandleBySerial(l.serial);
    EXPECT_EQ(handle != nullptr, l.found) << l.serial;
    // For the serials that are not found the handle is null, and both program checks must answer
    // false for it.
    EXPECT_EQ(yq::IsUSBBootDevice(handle), l.boot) << l.serial;
    EXPECT_EQ(yq::IsUSBRunDevice(handle), l.run) << l.serial;
    instrument::CloseUSBDevice(handle);
  }
}

TEST_F(DiscoveryTest, UnitsOpenInThisProcessAreLeftOut) {
  PlugDescribed("YQ70", "20000001");
  PlugDescribed("YQ70 Boot", "20000002");
  // Marks the serial as open without a transport, which is all that the two lists look at.
  ASSERT_TRUE(instrument::ManageDevices::Open(20000001));
  EXPECT_EQ(yq::GetAvailableDeviceSerialNumbers({yq::kYQ70ProductId}), std::vector<int>{20000002});
  EXPECT_EQ(yq::GetAllDevices(), (std::vector<yq::BootState>{{20000002, false, yq::yqDeviceTypeYQ70}}));
  libusb_device_handle* handle = yq::GetUSBDeviceHandleBySerial(20000001);
  EXPECT_NE(handle, nullptr) << "the lookup by serial does not consult the open set";
  instrument::CloseUSBDevice(handle);
  // The open set belongs to the process and TearDown does not reset it, so the entry has to be
  // taken out here or it would outlast this test.
  instrument::ManageDevices::Close(20000001);
}

TEST_F(DiscoveryTest, WithoutUsbNothingIsFound) {
  PlugDescribed("YQ70", "30000001");
  // The failure applies to one call: GetAllDevices uses it up and returns an empty list, and the
  // listing after it finds the unit again.
  Bus::FailCalls(sim::usb::BusCall::kGetDeviceList, LIBUSB_ERROR_NO_MEM);
  EXPECT_TRUE(yq::GetAllDevices().empty());
  EXPECT_EQ(yq::GetAvailableDeviceSerialNumbers({yq::kYQ70ProductId}).size(), 1u) << "the next call lists again";
  bool isRun = true;
  yq::DeviceType type = yq::yqDeviceTypeYQ70;
  EXPECT_FALSE(yq::IsValidFx3Program(nullptr, isRun, type));
  EXPECT_FALSE(yq::IsValidVantrelUSBDevice(nullptr, yq::kYQ70ProductId));
}

TEST_F(DiscoveryTest, WaitForBootPollsUntilReadyForAtMostTenSeconds) {
  // Replaces the real clock for this test, so the ten-second wait below passes without real
  // waiting.
  const instrument_test::ScopedFakeClock clock;
  sim::yq::UnitOptions options;
  options.serial = 40000001;
  // Five polls answer that the unit is not ready and the sixth that it is, hence the count of 6.
  options.startupPolls = 5;
  std::shared_ptr<sim::yq::UsbUnit> unit = sim::yq::UsbUnit::Plug(options);
  libusb_device_handle* handle = yq::GetUSBDeviceHandleBySerial(40000001);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(yq::WaitForBoot(handle));
  EXPECT_EQ(unit->Requests().statusPolls, 6);

  unit->SetBootFaults({.neverReady = true});
  // Read after the successful wait, so that the time spent there does not count toward the limit
  // measured here.
  const uint64_t start = instrument::GetSystemTicks();
  EXPECT_FALSE(yq::WaitForBoot(handle));
  EXPECT_GT(instrument::GetSystemTicks() - start, 10000u) << "the fake clock's pauses";
  // The limit is checked between pauses, so the wait may run past 10000 ms by a little; 200 ms is
  // the most allowed.
  EXPECT_LE(instrument::GetSystemTicks() - start, 10200u);
  EXPECT_FALSE(yq::WaitForBoot(nullptr));

  // A unit gone from the bus answers nothing: it is never ready.
  Bus::Unplug(*unit);
  EXPECT_FALSE(yq::WaitForBoot(handle));
  // The handle stays allocated after the unit has left the bus and still has to be closed.
  instrument::CloseUSBDevice(handle);
}

TEST_F(DiscoveryTest, FanSetPointNeedsAUnitAndANumber) {
  EXPECT_FALSE(yq::SetFanSetPoint(nullptr, 30.0f));
  sim::yq::UnitOptions options;
  options.serial = 50000001;
  std::shared_ptr<sim::yq::UsbUnit> unit = sim::yq::UsbUnit::Plug(options);
  libusb_device_handle* handle = yq::GetUSBDeviceHandleBySerial(50000001);
  // NaN compares false with any limit, so clamping cannot bring it into range. It is refused
  // before a request goes out, which the count of 0 confirms.
  EXPECT_FALSE(yq::SetFanSetPoint(handle, std::nanf("")));
  EXPECT_EQ(unit->Requests().fanRequests, 0);
  // Infinity, unlike NaN, has an order, so it is clamped like any temperature that is too low and
  // is sent as 0.
  EXPECT_TRUE(yq::SetFanSetPoint(handle, -INFINITY));
  EXPECT_EQ(unit->FanSetPointRequested(), 0);
  instrument::CloseUSBDevice(handle);
}

}  // namespace
}  // namespace yq_test
