/*
 * Turns libftdi's list of bridges into one entry per channel and keeps two answers per thread
 * about the latest listing and open. ListChannels asks for one product ID after another, and
 * AppendBridge expands each bridge found. The open code adds its own findings through the Note
 * functions, and the two query functions at the end read them back on the same thread.
 * RefusedForPermission reads errno, so it must follow the failed libftdi call directly.
 */
#include "platform/ftd2xx/channel_list.h"

#include <ftdi.h>

#include <cerrno>

#include "platform/ftd2xx/bridge_access.h"

namespace ftd2xx {
namespace {

thread_local bool tMetBridgeWithoutAccess = false;
thread_local bool tChannelInUse = false;

struct BridgeKind {
  int productId;
  int channels;
  DWORD type;
  bool highSpeed;
};

// The product IDs libftdi knows as FTDI's own. 0x6010 is shared by the
// full- and high-speed dual bridges; both have two channels.
constexpr BridgeKind kBridgeKinds[] = {
    {0x6001, 1, FT_DEVICE_232R, false},   {0x6010, 2, FT_DEVICE_2232H, true},
    {0x6011, 4, FT_DEVICE_4232H, true},   {0x6014, 1, FT_DEVICE_232H, true},
    {0x6015, 1, FT_DEVICE_X_SERIES, false},
};

// Appends the bridge's channels; false when its texts could not be read
// for lack of permission.
bool AppendBridge(ftdi_context* context, libusb_device* device, const BridgeKind& kind,
                  int bridgeIndex, std::vector<ListedChannel>& out) {
  char manufacturer[128] = {};
  char product[128] = {};
  char serial[128] = {};
  bool accessible = true;
  // A failure for another reason need not set errno, so an EACCES left from an earlier call would
  // pass for a refusal here.
  errno = 0;
  if (ftdi_usb_get_strings(context, device, manufacturer, sizeof manufacturer, product,
                           sizeof product, serial, sizeof serial) < 0) {
    accessible = !RefusedForPermission();
    product[0] = serial[0] = '\0';
  }
  for (int channel = 0; channel < kind.channels; ++channel) {
    ListedChannel entry;
    entry.productId = kind.productId;
    entry.bridgeIndex = bridgeIndex;
    entry.channel = channel;
    entry.type = kind.type;
    entry.highSpeed = kind.highSpeed;
    entry.bridgeSerial = serial;
    entry.serial = serial;
    entry.description = product;
    if (kind.channels > 1) {
      const char letter = static_cast<char>('A' + channel);
      // An empty serial stays empty instead of becoming a bare letter. Serial X7 on channel 1
      // becomes X7B.
      if (!entry.serial.empty()) entry.serial += letter;
      entry.description += ' ';
      entry.description += letter;
    }
    out.push_back(std::move(entry));
  }
  return accessible;
}

}  // namespace

void NoteBridgeWithoutAccess() { tMetBridgeWithoutAccess = true; }

void NoteChannelInUse(bool inUse) { tChannelInUse = inUse; }

bool RefusedForPermission() { return errno == EACCES; }

std::vector<ListedChannel> ListChannels() {
  std::vector<ListedChannel> channels;
  bool metBridgeWithoutAccess = false;
  ftdi_context* context = ftdi_new();
  if (context == nullptr) return channels;
  for (const BridgeKind& kind : kBridgeKinds) {
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(context, &list, kFtdiVendorId, kind.productId) > 0) {
      int bridgeIndex = 0;
      for (ftdi_device_list* node = list; node != nullptr; node = node->next) {
        // The index also advances past a bridge that refused its texts, because it must stay the
        // position by which OpenListed has libftdi find the bridge again.
        if (!AppendBridge(context, node->dev, kind, bridgeIndex++, channels)) metBridgeWithoutAccess = true;
      }
    }
    ftdi_list_free(&list);
  }
  ftdi_free(context);
  tMetBridgeWithoutAccess = metBridgeWithoutAccess;
  tChannelInUse = false;
  return channels;
}

bool SameChannel(const ListedChannel& a, const ListedChannel& b) {
  // bridgeIndex starts at 0 for each product ID, so positions can be compared only once the
  // product IDs agree.
  if (a.productId != b.productId || a.channel != b.channel) return false;
  // A serial text names the bridge wherever libftdi lists it; without one only
  // the position in the list is left.
  if (!a.bridgeSerial.empty() || !b.bridgeSerial.empty()) return a.bridgeSerial == b.bridgeSerial;
  return a.bridgeIndex == b.bridgeIndex;
}

}  // namespace ftd2xx

bool Ftd2xxMetBridgeWithoutAccess() { return ftd2xx::tMetBridgeWithoutAccess; }

bool Ftd2xxLatestOpenFoundChannelInUse() { return ftd2xx::tChannelInUse; }
