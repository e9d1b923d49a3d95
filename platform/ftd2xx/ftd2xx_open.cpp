// Listing, opening and closing channels.

#include <ftdi.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/ftd2xx/channel_list.h"
#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/open_channels.h"

namespace ftd2xx {
namespace {

// made tells a list that is empty because nothing was attached from one that was never asked for;
// FT_Open makes a list only in the second case.
struct Listing {
  std::mutex mutex;
  std::vector<ListedChannel> channels;  // guarded by mutex
  bool made = false;                    // guarded by mutex
};

// Never destroyed: an open on another thread may still read it while the
// process exits.
Listing& TheListing() {
  static Listing* const listing = new Listing;
  return *listing;
}

// size includes the NUL and must be at least 1. A serial of 20 characters copied into 16 bytes
// leaves its first 15 and the NUL.
void CopyText(const std::string& text, char* out, std::size_t size) {
  if (out == nullptr) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

constexpr std::size_t kSerialBytes = 16;
constexpr std::size_t kDescriptionBytes = 64;
// What libftdi's open returns when it cannot claim the channel's interface:
// another program holds it.
constexpr int kFtdiClaimRefused = -5;

FT_STATUS OpenListed(const ListedChannel& listing, FT_HANDLE* handle) {
  // Cleared before the early returns below, so that they do not leave the answer of an earlier
  // open standing.
  NoteChannelInUse(false);
  if (HandleOfListedChannel(listing) != nullptr) return FT_DEVICE_NOT_OPENED;
  ftdi_context* context = ftdi_new();
  if (context == nullptr) return FT_INSUFFICIENT_RESOURCES;
  // libftdi numbers its interfaces consecutively from INTERFACE_A, so channel 1 becomes
  // INTERFACE_B. The choice has to come before the open, as libftdi refuses to change it on an
  // open device.
  const auto interface = static_cast<ftdi_interface>(INTERFACE_A + listing.channel);
  const char* serial = listing.bridgeSerial.empty() ? nullptr : listing.bridgeSerial.c_str();
  // With a serial the first match is the bridge. Without one, a null serial matches every bridge
  // of the product ID, and the position in the list picks among them.
  const unsigned index = serial != nullptr ? 0u : static_cast<unsigned>(listing.bridgeIndex);
  if (ftdi_set_interface(context, interface) < 0) {
    ftdi_free(context);
    return FT_DEVICE_NOT_OPENED;
  }
  errno = 0;
  const int result = ftdi_usb_open_desc_index(context, kFtdiVendorId, listing.productId, nullptr, serial, index);
  if (result < 0) {
    // errno is read before the cleanup below, which may change it.
    if (RefusedForPermission()) NoteBridgeWithoutAccess();
    NoteChannelInUse(result == kFtdiClaimRefused);
    ftdi_free(context);
    return FT_DEVICE_NOT_OPENED;
  }
  auto channel = std::make_shared<OpenChannel>();
  channel->context = context;
  channel->listing = listing;
  // Taking the room for the full queue now spares FillQueue any later growth.
  channel->received.reserve(kReceiveQueueBytes);
  // Reads are bounded by our own time-out; each libftdi transfer by the same.
  context->usb_read_timeout = static_cast<int>(channel->readTimeoutMs);
  context->usb_write_timeout = static_cast<int>(channel->readTimeoutMs);
  // The channel must be complete by now: once in the table, it can be found by other threads. A
  // null handle means that all slots are taken, and the bridge is released again.
  const FT_HANDLE opened = AddOpenChannel(channel);
  if (opened == nullptr) {
    ftdi_usb_close(context);
    ftdi_free(context);
    return FT_INSUFFICIENT_RESOURCES;
  }
  *handle = opened;
  return FT_OK;
}

}  // namespace
}  // namespace ftd2xx

using namespace ftd2xx;

FT_STATUS FT_CreateDeviceInfoList(DWORD* count) noexcept {
  if (count == nullptr) return FT_INVALID_PARAMETER;
  try {
    // The USB work runs before the lock is taken, so other threads can use the kept list
    // meanwhile. If it throws, that list stays as it was.
    auto channels = ListChannels();
    Listing& listing = TheListing();
    std::lock_guard<std::mutex> lock(listing.mutex);
    listing.channels = std::move(channels);
    listing.made = true;
    *count = static_cast<DWORD>(listing.channels.size());
    return FT_OK;
  } catch (...) {
    return FT_INSUFFICIENT_RESOURCES;
  }
}

FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                 DWORD* location, char* serial, char* description,
                                 FT_HANDLE* handle) noexcept {
  ListedChannel entry;
  try {
    Listing& listing = TheListing();
    std::lock_guard<std::mutex> lock(listing.mutex);
    if (index >= listing.channels.size()) return FT_DEVICE_NOT_FOUND;
    // A copy, since another thread may replace the list as soon as the lock is released.
    entry = listing.channels[index];
  } catch (...) {
    return FT_INSUFFICIENT_RESOURCES;
  }
  // Looked up at each call, so the opened flag and the handle show the present state and not that
  // at the time of listing.
  const FT_HANDLE open = HandleOfListedChannel(entry);
  if (flags != nullptr) {
    *flags = (open != nullptr ? FT_FLAGS_OPENED : 0u) | (entry.highSpeed ? FT_FLAGS_HISPEED : 0u);
  }
  if (type != nullptr) *type = entry.type;
  // Vendor 0x0403 and product 0x6010 give 0x04036010.
  if (id != nullptr) *id = static_cast<DWORD>(kFtdiVendorId) << 16 | static_cast<DWORD>(entry.productId);
  if (location != nullptr) *location = 0;
  CopyText(entry.serial, serial, kSerialBytes);
  CopyText(entry.description, description, kDescriptionBytes);
  if (handle != nullptr) *handle = open;
  return FT_OK;
}

FT_STATUS FT_Open(int index, FT_HANDLE* handle) noexcept {
  if (handle == nullptr || index < 0) return FT_INVALID_PARAMETER;
  try {
    ListedChannel entry;
    {
      Listing& listing = TheListing();
      std::lock_guard<std::mutex> lock(listing.mutex);
      // Listing under the lock lets two first opens on different threads share one list instead of
      // each making its own.
      if (!listing.made) {
        listing.channels = ListChannels();
        listing.made = true;
      }
      if (static_cast<std::size_t>(index) >= listing.channels.size()) return FT_DEVICE_NOT_FOUND;
      entry = listing.channels[static_cast<std::size_t>(index)];
    }
    return OpenListed(entry, handle);
  } catch (...) {
    return FT_INSUFFICIENT_RESOURCES;
  }
}

FT_STATUS FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) noexcept {
  if (arg == nullptr || handle == nullptr) return FT_INVALID_PARAMETER;
  if (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION) {
    return FT_INVALID_PARAMETER;
  }
  try {
    const std::string wanted(static_cast<const char*>(arg));
    // This list is local: the kept list and its indexes stay as they are for FT_Open. If several
    // channels carry the same text, the first one listed is tried, and its result is final.
    for (const ListedChannel& entry : ListChannels()) {
      const std::string& text = flags == FT_OPEN_BY_SERIAL_NUMBER ? entry.serial : entry.description;
      if (text == wanted) return OpenListed(entry, handle);
    }
    return FT_DEVICE_NOT_FOUND;
  } catch (...) {
    return FT_INSUFFICIENT_RESOURCES;
  }
}

FT_STATUS FT_Close(FT_HANDLE handle) noexcept {
  // Leaving the table comes first, so no new call finds the channel and a second close gets
  // FT_INVALID_HANDLE. The lock then waits for a call in progress, which for FT_Read can last
  // until its time-out.
  const std::shared_ptr<OpenChannel> channel = RemoveOpenChannel(handle);
  if (!channel) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(channel->mutex);
  ftdi_usb_close(channel->context);
  ftdi_free(channel->context);
  // Null tells calls that found the channel earlier and still wait for the lock that it is closed.
  channel->context = nullptr;
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serial,
                           char* description, void* /*reserved*/) noexcept {
  // The channel's lock is not taken, so this does not wait behind a running read; the shared_ptr
  // keeps the listing alive if the channel is closed meanwhile.
  const std::shared_ptr<OpenChannel> channel = FindOpenChannel(handle);
  if (!channel) return FT_INVALID_HANDLE;
  // listing never changes after open.
  const ListedChannel& entry = channel->listing;
  if (type != nullptr) *type = entry.type;
  if (id != nullptr) *id = static_cast<DWORD>(kFtdiVendorId) << 16 | static_cast<DWORD>(entry.productId);
  CopyText(entry.serial, serial, kSerialBytes);
  CopyText(entry.description, description, kDescriptionBytes);
  return FT_OK;
}
