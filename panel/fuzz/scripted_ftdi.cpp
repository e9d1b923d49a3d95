/*
 * Answers the panel's libftdi calls from one global bus. AttachScriptedAnalyzer resets it for an
 * input, the set-up calls mostly just check their arguments, and ftdi_read_data hands out the
 * script in order. The read position belongs to the bus and not to a context, so closing and
 * reopening continues where the last read stopped.
 */
#include "panel/fuzz/scripted_ftdi.h"

#include <ftdi.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kVendorId = 0x0403;
constexpr int kProductId = 0x6010;
constexpr int kNoDevice = -3;  // libftdi's "device not found"
// libftdi keeps the interface in the context numbered from 0: B is 1.
constexpr int kCommandInterface = 1;

// The text is held here, while the script is only a view of the caller's bytes. `next` never
// passes the script's size, which keeps the subtraction in ftdi_read_data from wrapping.
struct Bus {
  std::string serial;
  std::span<const std::uint8_t> script;
  std::size_t next = 0;
};

Bus gBus;  // the fuzz targets run one input at a time, on one thread

// The one listed device: a token, never dereferenced.
libusb_device* const kListedDevice = reinterpret_cast<libusb_device*>(&gBus);

// The capacity includes the terminator: "Vantrel" into 4 bytes becomes "Van". A null or empty
// buffer is skipped, so a caller can leave out a string.
void CopyText(const std::string& text, char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

bool IsCommandChannel(const ftdi_context* context) { return context->interface == kCommandInterface; }

}  // namespace

namespace panel_fuzz {

// Starting from a fresh Bus also rewinds the read position; without that a new script would be
// read from the middle.
void AttachScriptedAnalyzer(std::string_view serial, std::span<const std::uint8_t> script) {
  gBus = Bus{};
  gBus.serial.assign(serial.substr(0, 15));
  gBus.script = script;
}

}  // namespace panel_fuzz

// The braces zero the context, so it stays on interface A, where reads fail, until interface B is
// chosen.
ftdi_context* ftdi_new(void) { return new ftdi_context{}; }

void ftdi_free(ftdi_context* context) { delete context; }

// libftdi's enum value for B differs from the index kept in the context, hence the mapping; every
// other choice counts as A.
int ftdi_set_interface(ftdi_context* context, enum ftdi_interface interface) {
  if (context == nullptr) return -3;
  context->interface = interface == INTERFACE_B ? kCommandInterface : 0;
  return 0;
}

// Ids 0 and 0 ask for the default devices and match too. The caller owns the node and releases it
// with ftdi_list_free; without a match the list is null.
int ftdi_usb_find_all(ftdi_context* context, ftdi_device_list** list, int vendor, int product) {
  if (context == nullptr || list == nullptr) return -1;
  const bool matches = (vendor == 0 && product == 0) || (vendor == kVendorId && product == kProductId);
  *list = matches ? new ftdi_device_list{nullptr, kListedDevice} : nullptr;
  return matches ? 1 : 0;
}

// One node is enough to delete, since a list holds at most one; clearing the pointer makes a
// second call harmless.
void ftdi_list_free(ftdi_device_list** list) {
  if (list == nullptr) return;
  delete *list;
  *list = nullptr;
}

int ftdi_usb_get_strings(ftdi_context* context, libusb_device* device, char* manufacturer, int manufacturerSize,
                         char* description, int descriptionSize, char* serial, int serialSize) {
  if (context == nullptr || device != kListedDevice) return -1;
  CopyText("Vantrel", manufacturer, manufacturerSize);
  CopyText("Vantrel", description, descriptionSize);
  CopyText(gBus.serial, serial, serialSize);
  return 0;
}

// Unlike the listing, 0 and 0 match nothing here.
int ftdi_usb_open(ftdi_context* context, int vendor, int product) {
  if (context == nullptr) return -11;
  return vendor == kVendorId && product == kProductId ? 0 : kNoDevice;
}

int ftdi_set_baudrate(ftdi_context* context, int baudrate) { return context != nullptr && baudrate > 0 ? 0 : -1; }

int ftdi_set_line_property(ftdi_context* context, enum ftdi_bits_type, enum ftdi_stopbits_type,
                           enum ftdi_parity_type) {
  return context != nullptr ? 0 : -1;
}

int ftdi_set_latency_timer(ftdi_context* context, unsigned char latency) {
  return context != nullptr && latency > 0 ? 0 : -1;
}

int ftdi_write_data(ftdi_context* context, const unsigned char*, int size) {
  return context != nullptr ? size : -1;
}

// A read may come up short: with 3 bytes left, a request for 10 returns 3 and the next one returns
// -1.
int ftdi_read_data(ftdi_context* context, unsigned char* buffer, int size) {
  if (context == nullptr || buffer == nullptr || size < 0) return -1;
  const std::size_t left = gBus.script.size() - gBus.next;
  if (!IsCommandChannel(context) || left == 0) return -1;
  const std::size_t moved = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, gBus.script.data() + gBus.next, moved);
  gBus.next += moved;
  return static_cast<int>(moved);
}

int ftdi_tcioflush(ftdi_context* context) { return context != nullptr ? 0 : -1; }
