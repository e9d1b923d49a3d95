/*
 * Plugs simulated units and foreign devices into the bus and checks which of them the serial
 * number listing returns, with what types and in what order. List wraps the call under test and
 * turns its arrays and count into vectors; tests about the count itself or a failing call use
 * GetSerialNumberList directly. The bus is emptied around each test, but libusb's started state
 * lasts for the whole process, which matters to the test of failing initialisation.
 */
#include "wz/core/transport/usb_discovery.h"

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/wz/usb_unit.h"
#include "wz/core/transport/device_interface.h"
#include "instrument/transport/usb_bus.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::usb::Bus;
using sim::wz::Model;
using sim::wz::UsbUnit;

// A device of the maker that is no WZ50, or of another vendor.
class ForeignDevice final : public sim::usb::DeviceModel {};

// Callers pass serials of valid length, so only the vendor and product numbers can keep these
// devices off the list.
void PlugForeign(uint16_t vendor, uint16_t product, const std::string& serial) {
  sim::usb::DeviceDescription d;
  d.vendorId = vendor;
  d.productId = product;
  d.serial = serial;
  Bus::Plug(std::make_shared<ForeignDevice>(), d);
}

// Takes the serial as text, so that blank ones and ones of the wrong length can be plugged in.
std::shared_ptr<UsbUnit> Plug(Model model, const std::string& serial) {
  sim::wz::UnitOptions options;
  options.model = model;
  options.serial = serial;
  return UsbUnit::Plug(options);
}

struct Listing {
  wzStatus status;
  std::vector<int32_t> serials;
  std::vector<int32_t> types;
};

Listing List() {
  int32_t serials[kMaxListedUnits] = {};
  int32_t types[kMaxListedUnits] = {};
  // Starts at -1 to show that the call sets it. The vectors below are built from it, so it must
  // come back between 0 and kMaxListedUnits, also when the listing fails.
  int32_t count = -1;
  const wzStatus status = GetSerialNumberList(serials, types, &count);
  return {status, {serials, serials + count}, {types, types + count}};
}

class UsbDiscovery : public ::testing::Test {
 protected:
  void SetUp() override { Bus::UnplugAll(); }
  void TearDown() override { Bus::UnplugAll(); }
};

// Foreign devices sit between the units, so a listing that stopped at the first stranger would
// come out short. The serials are expected in plug order.
TEST_F(UsbDiscovery, ListsTheFourModelsAndNothingElse) {
  PlugForeign(sim::wz::kVendorId, 3, "10000010");
  Plug(Model::kWZ50A, "10000001");
  PlugForeign(sim::wz::kVendorId, 4, "10000011");
  Plug(Model::kWZ50C1, "10000002");
  PlugForeign(sim::wz::kVendorId, 6, "10000012");
  Plug(Model::kWZ50C2, "10000003");
  PlugForeign(0x1234, 1, "10000013");
  Plug(Model::kWZ50D, "10000004");
  const Listing listing = List();
  EXPECT_EQ(listing.status, wzNoError);
  EXPECT_EQ(listing.serials, (std::vector<int32_t>{10000001, 10000002, 10000003, 10000004}));
  EXPECT_EQ(listing.types, (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST_F(UsbDiscovery, ModelTable) {
  // The range runs past both ends of the table and over its gaps, 3, 4 and 6. Products 2 and 5
  // share type 2 and differ only in revision.
  for (int32_t pid = -1; pid <= 9; ++pid) {
    SCOPED_TRACE(pid);
    const bool model = pid == 1 || pid == 2 || pid == 5 || pid == 7;
    EXPECT_EQ(IsWZ50VIDPID(sim::wz::kVendorId, pid), model);
    EXPECT_FALSE(IsWZ50VIDPID(0x1234, pid));
    EXPECT_EQ(GetDeviceTypeFromPID(pid), pid == 1 ? 1 : pid == 2 || pid == 5 ? 2 : pid == 7 ? 3 : 0);
    EXPECT_EQ(GetWZ50CRevisionFromPID(pid), pid == 2 ? 1 : pid == 5 ? 2 : 0);
  }
}

// A unit not yet programmed (blank serial) is listed as serial 0 so that it
// can be opened and programmed; other lengths are no serial of ours.
TEST_F(UsbDiscovery, ListsEightCharacterSerialsAndBlankOnesAsZero) {
  Plug(Model::kWZ50C2, "");
  Plug(Model::kWZ50C2, "1234567");
  Plug(Model::kWZ50C2, "123456789");
  Plug(Model::kWZ50C2, "00000042");
  const Listing listing = List();
  // Leading zeros do not make the number octal: "00000042" is 42, not 34.
  EXPECT_EQ(listing.serials, (std::vector<int32_t>{0, 42}));
}

// Ten units are plugged in and the first eight are listed, 20000000 to 20000007; the surplus is
// dropped rather than reported as an error.
TEST_F(UsbDiscovery, StopsAtEightUnits) {
  for (int i = 0; i < 10; ++i) Plug(Model::kWZ50A, sim::wz::SerialText(20000000 + i));
  const Listing listing = List();
  ASSERT_EQ(listing.serials.size(), 8u);
  EXPECT_EQ(listing.serials.back(), 20000007);
}

TEST_F(UsbDiscovery, CountOnlyAndNullCount) {
  Plug(Model::kWZ50D, "10000004");
  int32_t count = -1;
  EXPECT_EQ(GetSerialNumberList(nullptr, nullptr, &count), wzNoError);
  EXPECT_EQ(count, 1);
  int32_t serial = 0;
  // Without a count the call fails before it writes a serial, though a unit is there to be listed.
  EXPECT_EQ(GetSerialNumberList(&serial, nullptr, nullptr), wzNullPtrErr);
  EXPECT_EQ(serial, 0);
}

TEST_F(UsbDiscovery, AFailedListingGivesNoUnits) {
  Plug(Model::kWZ50D, "10000004");
  Bus::FailCalls(sim::usb::BusCall::kGetDeviceList, LIBUSB_ERROR_NO_MEM);
  // A nonzero start shows that a failed listing resets the count instead of leaving the caller's
  // old value.
  int32_t count = 5;
  EXPECT_EQ(GetSerialNumberList(nullptr, nullptr, &count), wzLibusbInitErr);
  EXPECT_EQ(count, 0);
  // The injected failure is used up by the call above, so the next listing finds the unit.
  EXPECT_EQ(List().serials.size(), 1u);
}

TEST_F(UsbDiscovery, LibusbThatCannotStartGivesNoUnits) {
  // The first uses of libusb in this process fail. (Once started, libusb is
  // never asked again, so the case needs a process of its own, as CTest runs
  // it.)
  Bus::FailCalls(sim::usb::BusCall::kInit, LIBUSB_ERROR_ACCESS, 2);
  // This call uses up the first of the two failures and the listing below the second, so the third
  // attempt, in List, can succeed.
  if (instrument::InitializeLIBUSB()) GTEST_SKIP() << "libusb was started earlier in this process";
  Plug(Model::kWZ50D, "10000004");
  int32_t count = 5;
  EXPECT_EQ(GetSerialNumberList(nullptr, nullptr, &count), wzLibusbInitErr);
  EXPECT_EQ(count, 0);
  // Initialisation is tried again on the next call.
  EXPECT_EQ(List().serials.size(), 1u);
}

// Only the unit without a transport remains. The open one returns to the list once its transport
// is gone.
TEST_F(UsbDiscovery, OpenUnitsAreNotListed) {
  Plug(Model::kWZ50A, "10000001");
  Plug(Model::kWZ50C2, "10000002");
  const DeviceInterface open(10000002);
  ASSERT_EQ(open.State(), DeviceInterface::kStateOpen);
  EXPECT_EQ(List().serials, std::vector<int32_t>{10000001});
}

}  // namespace
}  // namespace wz_test
