// Discovery and identity of zr units over the simulated bus: which product
// strings and serial strings make a unit ours, the maintenance ports of the
// networked models, units open in this process, and a bus without USB access.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/usb_identity.h"
#include "instrument/units/manage_devices.h"
#include "instrument/units/open_refusal.h"
#include "instrument/transport/usb_device.h"
#include "zr/core/transport/usb_discovery.h"
#include "zr/core/zr_api.h"
#include "instrument/tests/support/scripted_unit.h"

namespace zr {

// Beside BootState (namespace zr), where the vector comparison and gtest look.
static bool operator==(const BootState& a, const BootState& b) {
  // All three fields count, so a unit listed with the right serial number but the wrong program or
  // model still fails a comparison.
  return a.serialNumber == b.serialNumber && a.isRun == b.isRun && a.deviceType == b.deviceType;
}

static void PrintTo(const BootState& s, std::ostream* os) {
  *os << "{" << s.serialNumber << ", " << (s.isRun ? "run" : "boot") << ", " << s.deviceType << "}";
}

}  // namespace zr

namespace zr_test {

using namespace zr;

namespace {

using namespace instrument_test;
using sim::usb::Bus;

class DiscoveryTest : public ::testing::Test {
 protected:
  // The bus is shared by the whole process. TearDown also runs after a failed ASSERT has left a
  // test early, so no unit stays plugged in for the next test.
  void TearDown() override { Bus::UnplugAll(); }
};

TEST_F(DiscoveryTest, TheExactProductStringDecidesProgramAndModel) {
  // isRun and type matter only where listed is true; in the refused rows they are fillers that are
  // never compared.
  struct Case {
    std::string product;
    bool listed;
    bool isRun;
    ZrDeviceType type;
  };
  const Case cases[] = {
      {"ZR80A Boot", true, false, zrDeviceTypeZR80A},
      {"ZR80B Boot", true, false, zrDeviceTypeZR80B},
      {"ZR90B Boot", true, false, zrDeviceTypeZR90B},
      {"ZR80A", true, true, zrDeviceTypeZR80A},
      {"ZR80B", true, true, zrDeviceTypeZR80B},
      {"ZR90B", true, true, zrDeviceTypeZR90B},
      {"ZR80A ", false, false, zrDeviceTypeZR80A},
      {"ZR80A Boot!", false, false, zrDeviceTypeZR80A},
      {"zr80a", false, false, zrDeviceTypeZR80A},
      {"ZR80", false, false, zrDeviceTypeZR80A},
      {"", false, false, zrDeviceTypeZR80A},
  };
  std::vector<BootState> expected;
  // Incremented before use, so the first row gets 20000001. The start value keeps every serial
  // string at eight characters, since another length would be refused whatever the product string
  // is.
  int serial = 20000000;
  for (const Case& c : cases) {
    // The product ID does not count: every unit here claims to be a ZR80A.
    PlugScripted(Identity(4, c.product, std::to_string(++serial)));
    // Refused rows use up a serial number too, so a mismatch shows which row went wrong: the six
    // listed rows are 20000001 to 20000006, and 20000007 to 20000011 must not appear.
    if (c.listed) expected.push_back({serial, c.isRun, c.type});
  }
  // Comparing vectors also checks the order: units are expected in the order they were plugged in.
  EXPECT_EQ(GetAllDevices(), expected);
}

TEST_F(DiscoveryTest, OnlyEightCharacterSerialsNameAUnit) {
  PlugScripted(Identity(4, "ZR80A", "1234567"));
  PlugScripted(Identity(4, "ZR80A", "123456789"));
  // Leading zeros count towards the eight characters but vanish in the number, so this unit is
  // listed and looked up as 1234.
  PlugScripted(Identity(4, "ZR80A", "00001234"));
  EXPECT_EQ(GetAllDevices(), (std::vector<BootState>{{1234, true, zrDeviceTypeZR80A}}));
  // The lookup has to apply the same length rule as the listing. Both numbers match an attached
  // unit's digits, yet neither may yield a handle.
  for (int serial : {1234567, 123456789}) {
    EXPECT_EQ(GetUSBDeviceHandleBySerial(serial), nullptr) << serial;
  }
  // The lookup returns an open handle that belongs to the caller, hence the CloseUSBDevice at the
  // end.
  libusb_device_handle* found = GetUSBDeviceHandleBySerial(1234);
  ASSERT_NE(found, nullptr);
  int serial = 0;
  EXPECT_TRUE(GetSerialNumberOfCyUSBDevice(found, serial));
  EXPECT_EQ(serial, 1234);
  EXPECT_TRUE(IsUSBRunDevice(found));
  EXPECT_FALSE(IsUSBBootDevice(found));
  EXPECT_EQ(instrument::GetVID(found), sim::zr::kVendorId);
  EXPECT_EQ(instrument::GetPID(found), 4);
  instrument::CloseUSBDevice(found);
}

TEST_F(DiscoveryTest, OpenUnitsAreNotOfferedButStillFoundBySerial) {
  PlugScripted(sim::zr::Describe(sim::zr::Model::kZR90B, sim::zr::Program::kRun, 30000001));
  PlugScripted(sim::zr::Describe(sim::zr::Model::kZR80B, sim::zr::Program::kBoot, 30000002));
  // Marks the serial number as in use in this process. The listing leaves such units out, while
  // the lookup by serial number still returns a handle for them.
  ASSERT_TRUE(instrument::ManageDevices::Open(30000001));
  EXPECT_EQ(GetAllDevices(), (std::vector<BootState>{{30000002, false, zrDeviceTypeZR80B}}));
  libusb_device_handle* open = GetUSBDeviceHandleBySerial(30000001);
  EXPECT_NE(open, nullptr);
  instrument::CloseUSBDevice(open);
  instrument::ManageDevices::Close(30000001);
  // Both units are offered again once the serial number has been released.
  EXPECT_EQ(GetAllDevices().size(), 2u);
}

TEST_F(DiscoveryTest, MaintenancePortsAreFoundByVendorAndProductIdAlone) {
  PlugScripted(Identity(9, "anything", "40000001"));
  PlugScripted(Identity(11, "", "40000002"));
  PlugScripted(Identity(9, "ZR80C", "40000003", 0x1234));  // another maker's device
  PlugScripted(Identity(11, "ZR90C", "4000004"));          // 7 characters
  PlugScripted(Identity(10, "ZR90B", "40000005"));         // a USB model, not a port
  // Opened so that the port listing below has an open unit to report, which GetAllDevices would
  // have left out.
  ASSERT_TRUE(instrument::ManageDevices::Open(40000001));

  EXPECT_EQ(GetAllZR80CUSBDevices(), (std::vector<int>{40000001, 40000002})) << "open or not";
  // Of the five units only this one passes the product string check. The ports do not show up
  // here, so the two listings stay apart.
  EXPECT_EQ(GetAllDevices(), (std::vector<BootState>{{40000005, true, zrDeviceTypeZR90B}}));
  libusb_device_handle* port = GetZR80CUSBDeviceBySerial(40000002);
  EXPECT_NE(port, nullptr);
  instrument::CloseUSBDevice(port);
  // Both serial strings have eight characters, so the IDs alone rule these units out: 40000003 by
  // its vendor ID, 40000005 by its product ID 10.
  EXPECT_EQ(GetZR80CUSBDeviceBySerial(40000003), nullptr);
  EXPECT_EQ(GetZR80CUSBDeviceBySerial(40000005), nullptr);
  instrument::ManageDevices::Close(40000001);
}

TEST_F(DiscoveryTest, UnitsThatDoNotOpenArePassedOver) {
  // The locked unit is plugged in first and shares its serial number with the second, so a lookup
  // that gave up at the first failed open would return null.
  sim::usb::DeviceDescription locked = Identity(4, "ZR80A", "50000001");
  locked.openError = LIBUSB_ERROR_ACCESS;
  PlugScripted(locked);
  PlugScripted(Identity(4, "ZR80A", "50000001"));
  libusb_device_handle* found = GetUSBDeviceHandleBySerial(50000001);
  ASSERT_NE(found, nullptr) << "the second unit of that serial opens";
  instrument::CloseUSBDevice(found);
  EXPECT_EQ(GetAllDevices().size(), 1u);
}

// A unit of ours that the user may not open turns the "not found" text into
// one that says so and points at the udev rules; another maker's device that
// refuses to open (most do on a host without rules) does not, and the next
// walk that meets no such unit gives the plain text again.
TEST_F(DiscoveryTest, AUnitThatMayNotBeOpenedIsToldFromAnAbsentOne) {
  constexpr const char* kPlain = "Device not found";
  sim::usb::DeviceDescription foreign = Identity(4, "ZR80A", "50000002", 0x1234);
  foreign.openError = LIBUSB_ERROR_ACCESS;
  PlugScripted(foreign);
  // This walk comes before the text check because OpenFailureText reports on what the latest walk
  // met, not on the bus as it is now.
  EXPECT_TRUE(GetAllDevices().empty());
  EXPECT_STREQ(instrument::openrefusal::OpenFailureText(kPlain), kPlain);

  sim::usb::DeviceDescription locked = Identity(4, "ZR80A", "50000001");
  locked.openError = LIBUSB_ERROR_ACCESS;
  PlugScripted(locked);
  EXPECT_EQ(GetUSBDeviceHandleBySerial(50000001), nullptr);
  EXPECT_TRUE(instrument::openrefusal::Current().accessDenied);
  // Copied into a string so that the same text can be searched and then compared with what the two
  // status functions return.
  const std::string text = instrument::openrefusal::OpenFailureText(kPlain);
  EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("udev rules"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Permissions\""), std::string::npos) << text;
  // Both of the library's "not found" statuses tell it.
  EXPECT_EQ(text, zrGetErrorString(zrDeviceNotFoundErr));
  EXPECT_EQ(text, zrConfigUSBGetErrorString(zrInitDeviceNotFound));

  Bus::UnplugAll();
  EXPECT_TRUE(GetAllDevices().empty());
  EXPECT_STREQ(instrument::openrefusal::OpenFailureText(kPlain), kPlain);
}

TEST_F(DiscoveryTest, WithoutUSBAccessNothingIsFoundAndTheNextCallTriesAgain) {
  PlugScripted(Identity(4, "ZR80A", "60000001"));
  // The failure covers two init calls, one used up by GetAllDevices and one by
  // PresetDeviceBySerial. The third call gets through, which shows that a failed init is not
  // remembered.
  Bus::FailCalls(sim::usb::BusCall::kInit, LIBUSB_ERROR_ACCESS, 2);
  EXPECT_TRUE(GetAllDevices().empty());
  EXPECT_EQ(PresetDeviceBySerial(60000001), zrDeviceNotFoundErr);
  EXPECT_EQ(GetAllDevices().size(), 1u) << "initialised by the next call";

  // Here init has already succeeded and fetching the device list fails instead. The lookup takes
  // the failure, and the listing after it works again.
  Bus::FailCalls(sim::usb::BusCall::kGetDeviceList, LIBUSB_ERROR_NO_MEM);
  EXPECT_EQ(GetUSBDeviceHandleBySerial(60000001), nullptr);
  EXPECT_EQ(GetAllDevices().size(), 1u);
}

TEST_F(DiscoveryTest, PresetBySerialSendsTheVendorRequest) {
  std::shared_ptr<ScriptedUnit> unit = PlugScripted(Identity(6, "ZR80B", "70000001"));
  EXPECT_EQ(PresetDeviceBySerial(70000002), zrDeviceNotFoundErr);
  // A serial number that matches no unit must not cause a request to some other attached unit.
  EXPECT_TRUE(unit->Controls().empty());
  EXPECT_EQ(PresetDeviceBySerial(70000001), zrNoError);
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(unit->Controls().size(), 1u);
  const sim::usb::ControlSetup sent = unit->Controls()[0];
  // 0x40 is a vendor request from host to device, addressed to the device itself. With length 0 it
  // has no data stage.
  EXPECT_EQ(sent.requestType, 0x40);
  EXPECT_EQ(sent.request, 0xE0);
  EXPECT_EQ(sent.value, 0);
  EXPECT_EQ(sent.index, 0);
  EXPECT_EQ(sent.length, 0);
}

TEST_F(DiscoveryTest, NullHandleIsAnsweredWithoutLibusb) {
  // 99 is a marker: a failed read has to leave the caller's variable as it was.
  int serial = 99;
  bool isRun = true;
  ZrDeviceType type = zrDeviceTypeZR90C;
  EXPECT_EQ(instrument::GetVID(nullptr), 0);
  EXPECT_EQ(instrument::GetPID(nullptr), 0);
  EXPECT_FALSE(GetSerialNumberOfCyUSBDevice(nullptr, serial));
  EXPECT_EQ(serial, 99);
  EXPECT_FALSE(IsValidFx3Program(nullptr, isRun, type));
  EXPECT_EQ(GetUSBDeviceHandleBySerial(1), nullptr) << "nothing attached";
}

}  // namespace

}  // namespace zr_test
