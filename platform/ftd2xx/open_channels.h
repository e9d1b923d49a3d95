#pragma once

// The channels this process has open, by handle. Handles are never reused
// within a process: each carries a generation number beside its slot, so a
// handle kept after FT_Close is refused rather than reaching whichever channel
// took its slot. No handle equals 0 or 0xFFFFFFFF (a caller's "not connected").

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ftd2xx/channel_list.h"

struct ftdi_context;

namespace ftd2xx {

struct OpenChannel {
  // Serialises the calls on one handle and guards every field below.
  std::mutex mutex;
  ftdi_context* context = nullptr;  // owned; null once closed
  ListedChannel listing;
  // Bytes taken from the bridge by FT_GetQueueStatus and not yet read:
  // received[receivedHead..] (capacity reserved at open, never grown).
  std::vector<std::uint8_t> received;
  std::size_t receivedHead = 0;
  DWORD readTimeoutMs = 5000;
};

constexpr std::size_t kReceiveQueueBytes = 65536;

// Takes the channel and returns its new handle; null when all slots are used.
FT_HANDLE AddOpenChannel(std::shared_ptr<OpenChannel> channel);

// The channel of handle, or null when handle is not open in this process.
std::shared_ptr<OpenChannel> FindOpenChannel(FT_HANDLE handle);

// Removes handle; returns its channel (null when it was not open).
std::shared_ptr<OpenChannel> RemoveOpenChannel(FT_HANDLE handle);

// The handle of the open channel that is `listing`, or null.
FT_HANDLE HandleOfListedChannel(const ListedChannel& listing);

}  // namespace ftd2xx
