// The libftdi1 functions our D2XX layer (and the panel program) call,
// answered from the simulated bridges of bus.h. Results follow libftdi's
// conventions: 0 or a count on success, a negative code with an error text
// otherwise.

#include <ftdi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/ftdi/bus_state.h"

using namespace sim::ftdi;
using namespace sim::ftdi::detail;

namespace {

// libftdi leaves the context's layout to the library; the fake keeps its own
// state after the public part. Contexts come only from ftdi_new.
struct FakeContext {
  // Must stay the first member: Fake() casts the caller's ftdi_context pointer straight to the
  // FakeContext around it.
  ftdi_context base{};
  int bridgeId = 0;  // 0: not open
  // Counted from 0. It is chosen before the open and survives a close.
  int channel = 0;
  std::vector<std::uint8_t> eeprom;  // after ftdi_read_eeprom
  bool eepromRead = false;
};
// In a standard-layout struct the first member shares the struct's address, which the cast in
// Fake() depends on.
static_assert(std::is_standard_layout_v<FakeContext>);

FakeContext* Fake(ftdi_context* context) { return reinterpret_cast<FakeContext*>(context); }

// Stores the pointer and not a copy, so the text must outlive the context; the callers here pass
// string literals.
int Fail(ftdi_context* context, int code, const char* text) {
  context->error_str = text;
  return code;
}

// libusb_open refused by the device node: what libftdi returns, with the
// errno that libusb leaves behind.
int FailAccessDenied(ftdi_context* context) {
  errno = EACCES;
  return Fail(context, -4, "libusb_open() failed");
}

// libusb_claim_interface refused (the interface is held elsewhere, or does
// not exist): libftdi's code and text.
int FailClaim(ftdi_context* context) {
  return Fail(context, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
}

constexpr int kDefaultProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

bool ProductMatches(int vendor, int product, int bridgeProduct) {
  // Zero for both IDs accepts the products in kDefaultProducts. Otherwise both must match exactly,
  // so vendor 0x0403 with product 0 is no wildcard.
  if (vendor == 0 && product == 0) {
    return std::find(std::begin(kDefaultProducts), std::end(kDefaultProducts), bridgeProduct) !=
           std::end(kDefaultProducts);
  }
  return vendor == kVendorId && product == bridgeProduct;
}

// The device pointer given to the host is the bridge's id in pointer form, not an address: id 3
// becomes pointer value 3. It must never be dereferenced. As ids start at 1, a token is not null.
libusb_device* DeviceToken(int id) {
  return reinterpret_cast<libusb_device*>(static_cast<std::uintptr_t>(id));
}

int IdOfToken(libusb_device* device) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(device));
}

void CopyString(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  // Leaves room for the terminator: "PANEL" into 4 bytes gives "PAN".
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The open bridge and channel of a context; null when not open or detached.
SimBridge* OpenBridge(FakeContext* fake) {
  if (fake->bridgeId == 0) return nullptr;
  // Looked up afresh by id on each call, since a test may detach the bridge while a context still
  // has it open.
  auto found = Bridges().find(fake->bridgeId);
  return found == Bridges().end() ? nullptr : &found->second;
}

// Common start of the I/O calls: the channel, or a libftdi error code.
SimChannel* IoChannel(ftdi_context* context, int& error) {
  // The caller must hold BusMutex() for as long as it uses the result, which points into the
  // registry. The error is written only when null is returned.
  FakeContext* fake = Fake(context);
  SimBridge* bridge = OpenBridge(fake);
  if (bridge == nullptr) {
    error = Fail(context, -666, "USB device unavailable");
    return nullptr;
  }
  if (bridge->unplugged) {
    error = Fail(context, -1, "usb bulk transfer failed");
    return nullptr;
  }
  SimChannel& channel = bridge->channels[static_cast<std::size_t>(fake->channel)];
  // The host sets these time-outs by writing the context's public fields, with no call to notice
  // it, so they are copied whenever a call reaches the channel.
  channel.state.readTimeoutMs = context->usb_read_timeout;
  channel.state.writeTimeoutMs = context->usb_write_timeout;
  return &channel;
}

ftdi_chip_type TypeOf(int productId) {
  switch (productId) {
    case 0x6010: return TYPE_2232H;
    case 0x6011: return TYPE_4232H;
    case 0x6014: return TYPE_232H;
    case 0x6015: return TYPE_230X;
    default: return TYPE_R;
  }
}

}  // namespace

extern "C" {

ftdi_context* ftdi_new(void) {
  auto* fake = new FakeContext;
  fake->base.usb_read_timeout = 5000;
  fake->base.usb_write_timeout = 5000;
  fake->base.type = TYPE_BM;
  fake->base.interface = 0;
  fake->base.error_str = "";
  // This is also the address of the whole FakeContext, which is how ftdi_free can delete it.
  return &fake->base;
}

int ftdi_usb_close(ftdi_context* context) {
  if (context == nullptr) return -3;
  std::lock_guard<std::mutex> lock(BusMutex());
  FakeContext* fake = Fake(context);
  // Marking the channel closed lets another context open it. When the context is not open or its
  // bridge is detached there is nothing to mark, and the close still returns 0.
  if (SimBridge* bridge = OpenBridge(fake)) {
    bridge->channels[static_cast<std::size_t>(fake->channel)].state.open = false;
  }
  fake->bridgeId = 0;
  // After a close the EEPROM has to be read again before its bytes can be fetched.
  fake->eepromRead = false;
  return 0;
}

void ftdi_free(ftdi_context* context) {
  if (context == nullptr) return;
  // Releases the channel in the registry before the context goes. The close takes BusMutex()
  // itself, and the mutex is not recursive, so it must not be held here.
  ftdi_usb_close(context);
  delete Fake(context);
}

int ftdi_set_interface(ftdi_context* context, enum ftdi_interface interface) {
  if (context == nullptr) return -2;
  std::lock_guard<std::mutex> lock(BusMutex());
  if (Fake(context)->bridgeId != 0) return Fail(context, -3, "interface can not be changed on an already open device");
  // INTERFACE_A is 1 and becomes channel 0, as does INTERFACE_ANY. Whether the bridge has that
  // channel is checked at the open, when the bridge is known.
  Fake(context)->channel = interface == INTERFACE_ANY ? 0 : static_cast<int>(interface) - 1;
  context->interface = Fake(context)->channel;
  return 0;
}

int ftdi_usb_find_all(ftdi_context* context, ftdi_device_list** list, int vendor, int product) {
  if (context == nullptr || list == nullptr) return -3;
  std::lock_guard<std::mutex> lock(BusMutex());
  *list = nullptr;
  // Points at the link to fill next: the caller's list head at first, then the last node's next.
  // The list so keeps the order of Bridges(), and no match leaves it null.
  ftdi_device_list** tail = list;
  int count = 0;
  for (auto& [id, bridge] : Bridges()) {
    // A bridge that refuses opens or denies access is still listed; both faults show up in later
    // calls.
    if (bridge.unplugged || !ProductMatches(vendor, product, bridge.setup.productId)) continue;
    auto* node = new ftdi_device_list{nullptr, DeviceToken(id)};
    *tail = node;
    tail = &node->next;
    ++count;
  }
  return count;
}

void ftdi_list_free(ftdi_device_list** list) {
  if (list == nullptr) return;
  for (ftdi_device_list* node = *list; node != nullptr;) {
    // Read before the delete, as the node is gone afterwards.
    ftdi_device_list* next = node->next;
    delete node;
    node = next;
  }
  *list = nullptr;
}

// Works on a copy of the caller's pointer, so that pointer is not set to null as ftdi_list_free
// would do.
void ftdi_list_free2(ftdi_device_list* list) { ftdi_list_free(&list); }

int ftdi_usb_get_strings(ftdi_context* context, libusb_device* device, char* manufacturer,
                         int manufacturerSize, char* description, int descriptionSize,
                         char* serial, int serialSize) {
  if (context == nullptr || device == nullptr) return -1;
  std::lock_guard<std::mutex> lock(BusMutex());
  // The token may come from a list made before the bridge was detached or unplugged, so it is
  // looked up again. No open is needed, and openRefused is not consulted: the strings of a bridge
  // held elsewhere can still be read.
  auto found = Bridges().find(IdOfToken(device));
  if (found == Bridges().end() || found->second.unplugged) {
    return Fail(context, -4, "libusb_open() failed");
  }
  if (found->second.accessDenied) return FailAccessDenied(context);
  const BridgeSetup& setup = found->second.setup;
  CopyString(setup.manufacturer, manufacturer, manufacturerSize);
  CopyString(setup.product, description, descriptionSize);
  CopyString(setup.serial, serial, serialSize);
  return 0;
}

int ftdi_usb_open_desc_index(ftdi_context* context, int vendor, int product,
                             const char* description, const char* serial, unsigned int index) {
  if (context == nullptr) return -11;
  std::lock_guard<std::mutex> lock(BusMutex());
  FakeContext* fake = Fake(context);
  // Walks the bridges in attachment order and opens the match numbered `index`, counting from 0; a
  // null text matches any bridge. With two bridges that match, index 1 passes the first by and
  // opens the second.
  for (auto& [id, bridge] : Bridges()) {
    if (bridge.unplugged || !ProductMatches(vendor, product, bridge.setup.productId)) continue;
    // Texts to compare are read from the bridge, which libftdi opens for it.
    const bool comparesTexts = description != nullptr || serial != nullptr;
    // With no text to compare, the bridges before the wanted one are just counted, so a denied one
    // among them does no harm. With a text, the first denied bridge ends the search, even if a
    // later one would have matched.
    if (bridge.accessDenied && (comparesTexts || index == 0)) return FailAccessDenied(context);
    if (description != nullptr && bridge.setup.product != description) continue;
    if (serial != nullptr && bridge.setup.serial != serial) continue;
    if (index > 0) {
      --index;
      continue;
    }
    // A two-channel bridge has channels 0 and 1, so a context set to INTERFACE_C fails here.
    if (fake->channel >= static_cast<int>(bridge.channels.size())) return FailClaim(context);
    SimChannel& channel = bridge.channels[static_cast<std::size_t>(fake->channel)];
    // A channel has one holder at a time, while the bridge's other channels stay free. The search
    // ends here instead of trying the next bridge, and nothing has been changed yet in the context
    // but its error text.
    if (bridge.openRefused || channel.state.open) return FailClaim(context);
    channel.state.open = true;
    fake->bridgeId = id;
    context->type = TypeOf(bridge.setup.productId);
    return 0;
  }
  return Fail(context, -3, "device not found");
}

int ftdi_usb_open_desc(ftdi_context* context, int vendor, int product, const char* description,
                       const char* serial) {
  return ftdi_usb_open_desc_index(context, vendor, product, description, serial, 0);
}

int ftdi_usb_open(ftdi_context* context, int vendor, int product) {
  return ftdi_usb_open_desc_index(context, vendor, product, nullptr, nullptr, 0);
}

int ftdi_set_baudrate(ftdi_context* context, int baudrate) {
  if (context == nullptr) return -3;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  // Translates IoChannel's codes into this call's own: not open or detached gives -3, unplugged
  // gives -2.
  if (channel == nullptr) return error == -666 ? -3 : -2;
  if (baudrate <= 0) return Fail(context, -1, "invalid baudrate");
  channel->state.baudRate = baudrate;
  context->baudrate = baudrate;
  return 0;
}

int ftdi_set_line_property(ftdi_context* context, enum ftdi_bits_type, enum ftdi_stopbits_type,
                           enum ftdi_parity_type) {
  if (context == nullptr) return -2;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  // The line settings are not recorded; the result tells just whether the channel can be reached.
  return IoChannel(context, error) == nullptr ? -1 : 0;
}

int ftdi_set_latency_timer(ftdi_context* context, unsigned char latency) {
  if (context == nullptr) return -3;
  std::lock_guard<std::mutex> lock(BusMutex());
  // Tested before the channel, so 0 gives -1 even on a context that is not open. The upper limit
  // needs no test, as an unsigned char ends at 255.
  if (latency < 1) return Fail(context, -1, "latency out of range. Only valid for 1-255");
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  if (channel == nullptr) return -2;
  channel->state.latencyMs = latency;
  return 0;
}

int ftdi_write_data(ftdi_context* context, const unsigned char* buffer, int size) {
  if (context == nullptr) return -666;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  if (channel == nullptr) return error;
  // Returns before the fault counter is touched, so an empty write uses up none of the failures
  // set by FailNextWrites.
  if (size <= 0) return 0;
  FakeContext* fake = Fake(context);
  SimBridge* bridge = OpenBridge(fake);
  if (bridge->writesToFail > 0) {
    // One failure is spent per call, whatever its size. With a count of 2, two writes fail without
    // reaching the model and the third goes through.
    --bridge->writesToFail;
    return Fail(context, -1, "usb bulk write failed");
  }
  const auto& model = bridge->setup.channels[static_cast<std::size_t>(fake->channel)];
  if (model) {
    // The model answers within the write itself, and its reply is queued behind the bytes the host
    // has not read yet. On a channel with no model the bytes vanish, but the full size is still
    // reported as written.
    std::vector<std::uint8_t> reply;
    model->Receive(buffer, static_cast<std::size_t>(size), reply);
    channel->toHost.insert(channel->toHost.end(), reply.begin(), reply.end());
  }
  return size;
}

int ftdi_read_data(ftdi_context* context, unsigned char* buffer, int size) {
  if (context == nullptr) return -666;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  if (channel == nullptr) return error;
  FakeContext* fake = Fake(context);
  const auto& models = OpenBridge(fake)->setup.channels;
  const auto index = static_cast<std::size_t>(fake->channel);
  if (index < models.size() && models[index]) {
    const auto& model = models[index];
    std::vector<std::uint8_t> more;
    // Asked before the queue is measured, so what a streaming model adds now can be returned by
    // this same read.
    model->HostReading(channel->toHost.size(), more);
    channel->toHost.insert(channel->toHost.end(), more.begin(), more.end());
  }
  // Gives what is there without waiting for the read time-out, and 0 when the queue is empty. With
  // 10 bytes queued and a size of 4, the first 4 are copied out and 6 stay for the next read.
  const int n = std::min(size, static_cast<int>(channel->toHost.size()));
  std::copy_n(channel->toHost.begin(), n, buffer);
  channel->toHost.erase(channel->toHost.begin(), channel->toHost.begin() + n);
  return n;
}

// Serves the six flush and purge calls below. Writes go to the model at once, so there is no
// transmit queue to empty and a tx purge is just counted; an rx purge also drops the unread bytes.
static int Purge(ftdi_context* context, bool rx, bool tx) {
  if (context == nullptr) return -3;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  if (channel == nullptr) return -2;
  if (rx) {
    channel->toHost.clear();
    ++channel->state.rxPurges;
  }
  if (tx) ++channel->state.txPurges;
  return 0;
}

int ftdi_tciflush(ftdi_context* context) { return Purge(context, true, false); }
int ftdi_tcoflush(ftdi_context* context) { return Purge(context, false, true); }
int ftdi_tcioflush(ftdi_context* context) { return Purge(context, true, true); }
int ftdi_usb_purge_rx_buffer(ftdi_context* context) { return Purge(context, true, false); }
int ftdi_usb_purge_tx_buffer(ftdi_context* context) { return Purge(context, false, true); }
int ftdi_usb_purge_buffers(ftdi_context* context) { return Purge(context, true, true); }

int ftdi_usb_reset(ftdi_context* context) {
  if (context == nullptr) return -2;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  SimChannel* channel = IoChannel(context, error);
  if (channel == nullptr) return -2;
  // Unread bytes are dropped without counting as an rx purge. The baud rate, the latency and the
  // open mark stay as they were.
  channel->toHost.clear();
  ++channel->state.resets;
  return 0;
}

int ftdi_read_eeprom(ftdi_context* context) {
  if (context == nullptr) return -2;
  std::lock_guard<std::mutex> lock(BusMutex());
  int error = 0;
  if (IoChannel(context, error) == nullptr) return -2;
  FakeContext* fake = Fake(context);
  const std::vector<std::uint8_t>& eeprom = OpenBridge(fake)->setup.eeprom;
  if (eeprom.empty()) return Fail(context, -1, "reading eeprom failed");
  // A copy kept in the context: ftdi_get_eeprom_value and ftdi_get_eeprom_buf answer from it
  // without looking at the bridge, so they still work if it is unplugged after the read.
  fake->eeprom = eeprom;
  fake->eepromRead = true;
  return 0;
}

int ftdi_get_eeprom_value(ftdi_context* context, enum ftdi_eeprom_value name, int* value) {
  if (context == nullptr || value == nullptr) return -2;
  std::lock_guard<std::mutex> lock(BusMutex());
  FakeContext* fake = Fake(context);
  // CHIP_SIZE is the one value answered. Before a read the call still returns 0 but stores -1 as
  // the size, so the caller has to look at both.
  if (name != CHIP_SIZE) return Fail(context, -1, "request for unknown EEPROM value");
  *value = fake->eepromRead ? static_cast<int>(fake->eeprom.size()) : -1;
  return 0;
}

int ftdi_get_eeprom_buf(ftdi_context* context, unsigned char* buffer, int size) {
  if (context == nullptr || buffer == nullptr) return -1;
  std::lock_guard<std::mutex> lock(BusMutex());
  FakeContext* fake = Fake(context);
  if (!fake->eepromRead) return Fail(context, -2, "no EEPROM structure");
  // The buffer must hold the whole image: 127 bytes for a 128-byte EEPROM fail with nothing
  // written. In a larger buffer the bytes past the image are left alone.
  if (size < static_cast<int>(fake->eeprom.size())) return Fail(context, -1, "buffer too small");
  std::copy(fake->eeprom.begin(), fake->eeprom.end(), buffer);
  return 0;
}

const char* ftdi_get_error_string(ftdi_context* context) {
  // The text of the last call that went through Fail. A later success does not clear it, and some
  // failures, such as a null argument, set none, so it has meaning only right after a call that
  // reported an error through Fail.
  return context == nullptr ? "" : context->error_str;
}

}  // extern "C"
