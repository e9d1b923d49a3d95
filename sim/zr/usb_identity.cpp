/*
 * Builds the description a unit reports on USB from its model, running program and serial number;
 * Describe joins the product ID and product string the other functions derive.
 */
#include "sim/zr/usb_identity.h"

#include <cstdio>

#include "platform/assert/always_assert.h"

namespace sim::zr {
namespace {

constexpr const char* kUsbIdentitySource = "sim_zr_usb_identity";

const char* ModelName(Model model) {
  switch (model) {
    case Model::kZR80A: return "ZR80A";
    case Model::kZR80B: return "ZR80B";
    case Model::kZR90B: return "ZR90B";
  }
  // Reached only by a value outside the enumeration; ProductString then gives "" or " Boot".
  return "";
}

}  // namespace

std::uint16_t ProductId(Model model) {
  switch (model) {
    case Model::kZR80A: return 4;
    case Model::kZR80B: return 6;
    case Model::kZR90B: return 10;
  }
  return 0;
}

std::string ProductString(Model model, Program program) {
  std::string text = ModelName(model);
  if (program == Program::kBoot) text += " Boot";
  return text;
}

bool IsZR90(Model model) { return model == Model::kZR90B; }

usb::DeviceDescription Describe(Model model, Program program, int serial) {
  // The upper bound keeps %08d at exactly 8 digits: 1234 becomes "00001234", while 100000000 would
  // need nine.
  ALWAYS_ASSERT(kUsbIdentitySource, serial >= 0 && serial <= 99999999);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08d", serial);
  usb::DeviceDescription d;
  d.vendorId = kVendorId;
  d.productId = ProductId(model);
  // Binary-coded decimal, 1.00 or 2.00: the release number changes with the program, the product
  // ID does not.
  d.bcdDevice = program == Program::kBoot ? 0x0100 : 0x0200;
  d.manufacturer = "Vantrel";
  d.product = ProductString(model, program);
  d.serial = digits;
  d.bulkEndpoints = {kCommandEndpoint, kDataEndpoint};
  // The FX3 is a USB 3 device: bulk packets of 1024 bytes at super speed.
  d.bulkPacketSize = 1024;
  return d;
}

}  // namespace sim::zr
