#include "sim/yq/usb_identity.h"

#include <cstdio>

#include "platform/assert/always_assert.h"

namespace sim::yq {
namespace {

constexpr const char* kSource = "sim_yq_usb_identity";

}  // namespace

std::string ProductString(Program program) { return program == Program::kBoot ? "YQ70 Boot" : "YQ70"; }

usb::DeviceDescription Describe(Program program, int serial) {
  ALWAYS_ASSERT(kSource, serial >= 0 && serial <= 99999999);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08d", serial);
  usb::DeviceDescription description;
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
