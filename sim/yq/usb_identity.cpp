/*
 * Builds the USB descriptor a unit shows the host: the program decides the IDs, strings and
 * endpoints, and the serial number fills in one string.
 */
#include "sim/yq/usb_identity.h"

#include <cstdio>

#include "platform/assert/always_assert.h"
#include "sim/yq/chip_loader.h"

namespace sim::yq {
namespace {

constexpr const char* kUsbIdentitySource = "sim_yq_usb_identity";

}  // namespace

std::string ProductString(Program program) {
  switch (program) {
    case Program::kBoot:
      return "YQ70 Boot";
    case Program::kRun:
      return "YQ70";
    case Program::kChipLoader:
      break;
  }
  return {};
}

usb::DeviceDescription Describe(Program program, int serial) {
  // Within this range %08d gives exactly eight digits, so 42 becomes 00000042; 100000000 would
  // need nine.
  ALWAYS_ASSERT(kUsbIdentitySource, serial >= 0 && serial <= 99999999);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08d", serial);
  usb::DeviceDescription description;
  if (program == Program::kChipLoader) {
    description.vendorId = kChipLoaderVendorId;
    description.productId = kChipLoaderProductId;
    // The loader is driven by control requests alone, and returning here skips the strings as well
    // as the bulk packet size.
    description.bulkEndpoints = {};
    return description;
  }
  description.vendorId = kVendorId;
  description.productId = kProductId;
  description.manufacturer = "Vantrel";
  description.product = ProductString(program);
  description.serial = digits;
  description.bulkEndpoints = {kCommandEndpoint, kDataEndpoint};
  // The FX3 runs at super speed.
  description.bulkPacketSize = 1024;
  return description;
}

}  // namespace sim::yq
