/*
 * Builds the USB descriptors of a simulated device from its DeviceDescription and answers the
 * standard control requests that read them. AnswerStandardRequest splits the request into
 * descriptor type and index, then passes it to AnswerDevice or AnswerString, and Copy cuts the
 * reply to the host's buffer. DeviceDescriptor and AnswerString both take string indexes from
 * IndexOf, so an index the device descriptor advertises is one that can be fetched. The string
 * code relies on the length and ASCII limits that CheckDescription asserts. Nothing here keeps
 * state or takes a lock.
 */
#include "sim/usb/detail/descriptors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/assert/always_assert.h"
#include "sim/usb/detail/bus_core.h"

namespace sim::usb::detail {
namespace {

// A string descriptor is at most 255 bytes: a 2-byte header and UTF-16 units.
constexpr std::size_t kMaxStringLength = (255 - 2) / 2;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;
constexpr std::size_t kDeviceDescriptorSize = 18;

enum StringIndex : std::uint8_t { kNoString = 0, kManufacturer = 1, kProduct = 2, kSerial = 3 };

// Index 0 is what USB uses for "no string", so an empty text is advertised as absent.
std::uint8_t IndexOf(const std::string& text, StringIndex index) {
  return text.empty() ? kNoString : index;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The host may ask for fewer bytes than the descriptor has: 8 bytes of room for the 18-byte device
// descriptor yields the first 8 and returns 8. An empty buffer returns 0.
int Copy(std::span<const std::uint8_t> descriptor, std::span<std::uint8_t> data) {
  const std::size_t n = std::min(descriptor.size(), data.size());
  if (n > 0) std::memcpy(data.data(), descriptor.data(), n);
  return static_cast<int>(n);
}

int AnswerString(const DeviceDescription& description, std::uint8_t index,
                 std::span<std::uint8_t> data) {
  std::array<std::uint8_t, 255> descriptor{};
  descriptor[1] = LIBUSB_DT_STRING;
  if (index == kNoString) {  // the list of supported languages
    descriptor[0] = 4;
    descriptor[2] = kLanguageEnglishUs & 0xFF;
    descriptor[3] = kLanguageEnglishUs >> 8;
    return Copy(std::span(descriptor).first(4), data);
  }
  // Index 0 has been answered above, so an empty text, whose IndexOf is 0, cannot match here and
  // its usual index ends in a stall.
  const std::string* text = nullptr;
  if (index == IndexOf(description.manufacturer, kManufacturer)) text = &description.manufacturer;
  if (index == IndexOf(description.product, kProduct)) text = &description.product;
  if (index == IndexOf(description.serial, kSerial)) text = &description.serial;
  if (text == nullptr) return LIBUSB_ERROR_PIPE;
  // Header plus two bytes per character: "ABC" gives 8. The longest text allowed, 126 characters,
  // gives 254, which still fits the length byte and the array.
  const std::size_t size = 2 + 2 * text->size();
  descriptor[0] = static_cast<std::uint8_t>(size);
  for (std::size_t i = 0; i < text->size(); ++i) {
    descriptor[2 + 2 * i] = static_cast<std::uint8_t>((*text)[i]);  // UTF-16LE, high byte 0
  }
  return Copy(std::span(descriptor).first(size), data);
}

// Written out byte by byte because the wire wants 16-bit fields low byte first whatever the host's
// byte order: bcdUSB 0x0200 goes out as 00 02.
int AnswerDevice(const DeviceDescription& description, std::span<std::uint8_t> data) {
  const libusb_device_descriptor d = DeviceDescriptor(description);
  const std::array<std::uint8_t, kDeviceDescriptorSize> bytes = {
      d.bLength,
      d.bDescriptorType,
      static_cast<std::uint8_t>(d.bcdUSB & 0xFF),
      static_cast<std::uint8_t>(d.bcdUSB >> 8),
      d.bDeviceClass,
      d.bDeviceSubClass,
      d.bDeviceProtocol,
      d.bMaxPacketSize0,
      static_cast<std::uint8_t>(d.idVendor & 0xFF),
      static_cast<std::uint8_t>(d.idVendor >> 8),
      static_cast<std::uint8_t>(d.idProduct & 0xFF),
      static_cast<std::uint8_t>(d.idProduct >> 8),
      static_cast<std::uint8_t>(d.bcdDevice & 0xFF),
      static_cast<std::uint8_t>(d.bcdDevice >> 8),
      d.iManufacturer,
      d.iProduct,
      d.iSerialNumber,
      d.bNumConfigurations};
  return Copy(bytes, data);
}

}  // namespace

void CheckDescription(const DeviceDescription& description) {
  for (const std::string* text : {&description.manufacturer, &description.product,
                                  &description.serial}) {
    // AnswerString widens each char to UTF-16 with a zero high byte, which is only right for
    // ASCII, and writes into a fixed 255-byte array.
    ALWAYS_ASSERT(kSource, text->size() <= kMaxStringLength && IsAscii(*text));
  }
  ALWAYS_ASSERT(kSource, description.bulkPacketSize > 0);
  ALWAYS_ASSERT(kSource,
                description.interfaceCount > 0 && description.interfaceCount <= kMaxInterfaces);
  for (std::uint8_t endpoint : description.bulkEndpoints) {
    // Endpoint number 0 is the control endpoint, so both 0x00 and 0x80 are refused as bulk
    // addresses; 0x81 passes as number 1.
    ALWAYS_ASSERT(kSource, (endpoint & 0x7F) != 0);
  }
}

libusb_device_descriptor DeviceDescriptor(const DeviceDescription& description) {
  // The speed is inferred from the bulk packet size: 512 reports USB 2.0, 1024 reports USB 3.0.
  const bool superSpeed = description.bulkPacketSize >= 1024;
  libusb_device_descriptor d{};
  d.bLength = LIBUSB_DT_DEVICE_SIZE;
  d.bDescriptorType = LIBUSB_DT_DEVICE;
  d.bcdUSB = superSpeed ? 0x0300 : 0x0200;
  d.bDeviceClass = LIBUSB_CLASS_PER_INTERFACE;
  d.bMaxPacketSize0 = superSpeed ? 9 : 64;  // a super-speed device gives the exponent: 2^9
  d.idVendor = description.vendorId;
  d.idProduct = description.productId;
  d.bcdDevice = description.bcdDevice;
  d.iManufacturer = IndexOf(description.manufacturer, kManufacturer);
  d.iProduct = IndexOf(description.product, kProduct);
  d.iSerialNumber = IndexOf(description.serial, kSerial);
  d.bNumConfigurations = 1;
  return d;
}

bool IsStandardRequest(const ControlSetup& setup) {
  // Bits 5 and 6 hold the request type: 0x80 gives 0, standard, while 0xC0 gives 0x40, vendor.
  return (setup.requestType & 0x60) == LIBUSB_REQUEST_TYPE_STANDARD;
}

int AnswerStandardRequest(const DeviceDescription& description, const ControlSetup& setup,
                          std::span<std::uint8_t> data) {
  // Device to host; type standard and recipient device are both 0.
  constexpr std::uint8_t kStandardDeviceIn = LIBUSB_ENDPOINT_IN;
  // The whole request type byte is compared, so a GET_DESCRIPTOR addressed to an interface (0x81)
  // stalls.
  const bool getDescriptor = setup.requestType == kStandardDeviceIn &&
                             setup.request == LIBUSB_REQUEST_GET_DESCRIPTOR;
  if (!getDescriptor) return LIBUSB_ERROR_PIPE;
  // The value carries the descriptor type in its high byte and the index in its low byte: 0x0302
  // asks for string 2, the product.
  const std::uint8_t type = setup.value >> 8;
  const std::uint8_t index = setup.value & 0xFF;
  if (type == LIBUSB_DT_DEVICE && index == 0) return AnswerDevice(description, data);
  if (type == LIBUSB_DT_STRING) return AnswerString(description, index, data);
  return LIBUSB_ERROR_PIPE;
}

}  // namespace sim::usb::detail
