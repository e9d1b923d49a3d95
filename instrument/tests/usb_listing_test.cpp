// The listings of the four USB libraries on a bus that holds a unit this user
// may not open (no udev rule): the listing says so by a status of its own,
// while an empty bus, or another maker's device that refuses to open, still
// lists nothing with no error. One table over zr, yq, wz and qra, through
// their exports, since each names the shared listing frame in its own policy.

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "instrument/transport/usb_device.h"
#include "qra/core/qra_api.h"
#include "sim/usb/bus.h"
#include "wz/core/wz_api.h"
#include "yq/core/yq_api.h"
#include "zr/core/zr_api.h"

namespace {

using sim::usb::Bus;

// A library's listing as its exports show it.
struct Listing {
  const char* library;
  // The product ID its units show on the bus.
  int productId;
  // The listing's status for a bus with a unit this user may not open.
  int unitsWithoutAccess;
  // The open of the first listed unit: its status when nothing is listed.
  int nothingToOpen;
  // Lists into room for 16 serial numbers: the status, and *count.
  std::function<int(int* count)> list;
  // Opens the first listed unit: the status.
  std::function<int()> openFirst;
  std::function<std::string(int status)> text;
};

// Test names and failures show the library alone.
void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.library; }

template <typename Status>
std::function<std::string(int)> TextOf(const char* (*text)(Status)) {
  return [text](int status) { return std::string(text(static_cast<Status>(status))); };
}

const Listing kListings[] = {
    {"zr", 6, zrUnitsWithoutAccess, zrDeviceNotFoundErr,
     [](int* count) {
       int serials[16];
       return static_cast<int>(zrGetDeviceList(serials, count));
     },
     [] {
       int device = -1;
       return static_cast<int>(zrOpenDevice(&device));
     },
     TextOf(zrGetErrorString)},
    {"yq", 12, yqUnitsWithoutAccess, yqDeviceNotFoundErr,
     [](int* count) {
       int serials[16];
       *count = 16;
       return static_cast<int>(yqGetDeviceList(serials, count));
     },
     [] {
       int device = -1;
       return static_cast<int>(yqOpenDevice(&device));
     },
     TextOf(yqGetErrorString)},
    {"wz", 2, wzUnitsWithoutAccess, wzDeviceNotOpenErr,
     [](int* count) {
       int32_t serials[16];
       int32_t listed = 0;
       const wzStatus status = wzGetSerialNumberList(serials, &listed);
       *count = listed;
       return static_cast<int>(status);
     },
     [] {
       int32_t device = -1;
       return static_cast<int>(wzOpenDevice(&device));
     },
     TextOf(wzGetErrorString)},
    {"qra", 8, qraUnitsWithoutAccess, qraOpenErr,
     [](int* count) {
       int serials[16];
       *count = 16;
       return static_cast<int>(qraGetDeviceList(serials, count));
     },
     [] {
       int device = -1;
       return static_cast<int>(qraOpenDevice(&device));
     },
     TextOf(qraGetErrorString)},
};

class UsbListingTest : public ::testing::TestWithParam<Listing> {
 protected:
  void TearDown() override { Bus::UnplugAll(); }

  // A device that this user may not open: libusb_open answers
  // LIBUSB_ERROR_ACCESS, as for a device node without a udev rule.
  void PlugDenied(uint16_t vendorId) {
    sim::usb::DeviceDescription description;
    description.vendorId = vendorId;
    description.productId = static_cast<uint16_t>(GetParam().productId);
    description.serial = "12345678";
    description.openError = LIBUSB_ERROR_ACCESS;
    Bus::Plug(std::make_shared<sim::usb::DeviceModel>(), description);
  }
};

TEST_P(UsbListingTest, AUnitThisUserMayNotOpenIsToldByTheListingsStatus) {
  const Listing& lib = GetParam();
  PlugDenied(instrument::kMakerVendorId);
  int count = -1;
  ASSERT_EQ(lib.list(&count), lib.unitsWithoutAccess);
  EXPECT_EQ(count, 0) << "only units that open are listed";
  const std::string text = lib.text(lib.unitsWithoutAccess);
  EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("udev rules"), std::string::npos) << text;

  // The open keeps its status, with the text that says why.
  EXPECT_EQ(lib.openFirst(), lib.nothingToOpen);
  EXPECT_NE(lib.text(lib.nothingToOpen).find("permission denied"), std::string::npos);

  // With the unit gone the listing is plain again: its warning tells of its
  // own walk only.
  Bus::UnplugAll();
  EXPECT_EQ(lib.list(&count), 0);
  EXPECT_EQ(count, 0);
}

TEST_P(UsbListingTest, AnotherMakersDeviceThatDoesNotOpenLeavesTheListingPlain) {
  const Listing& lib = GetParam();
  PlugDenied(0x1234);
  int count = -1;
  EXPECT_EQ(lib.list(&count), 0);
  EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, UsbListingTest, ::testing::ValuesIn(kListings),
                         [](const ::testing::TestParamInfo<Listing>& info) { return info.param.library; });

}  // namespace
