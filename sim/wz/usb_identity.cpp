/*
 * Builds the USB identity of a simulated unit: Describe joins the model's product ID, the caller's
 * serial string and the three bulk endpoints into one descriptor.
 */
#include "sim/wz/usb_identity.h"

#include <cstdio>

namespace sim::wz {

std::uint16_t ProductId(Model model) {
  switch (model) {
    case Model::kWZ50A: return 1;
    case Model::kWZ50C1: return 2;
    case Model::kWZ50C2: return 5;
    case Model::kWZ50D: return 7;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

std::string SerialText(int serial) {
  char digits[16];
  // Pads with zeros, so 42 becomes 00000042; a number above 99999999 comes out longer than eight
  // characters.
  std::snprintf(digits, sizeof digits, "%08d", serial);
  return digits;
}

usb::DeviceDescription Describe(Model model, const std::string& serialText) {
  usb::DeviceDescription d;
  d.vendorId = kVendorId;
  d.productId = ProductId(model);
  d.bcdDevice = 0x0100;
  d.manufacturer = "Vantrel";
  d.product = "WZ50";
  d.serial = serialText;
  d.bulkEndpoints = {kCommandEndpoint, kFirstDataEndpoint, kSecondDataEndpoint};
  // The FX3 is a USB 3 device: bulk packets of 1024 bytes at super speed.
  d.bulkPacketSize = 1024;
  return d;
}

}  // namespace sim::wz
