// Configuration, reads, writes and queue control of an open channel.

#include <ftdi.h>

#include <algorithm>
#include <cstring>

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/open_channels.h"
#include "platform/ftd2xx/read_clock.h"

namespace ftd2xx {
namespace {

// Runs action(channel) under the channel's lock; FT_INVALID_HANDLE when the
// handle is not open (or was closed while this call waited for the lock).
template <class Action>
FT_STATUS WithChannel(FT_HANDLE handle, Action&& action) noexcept {
  // The shared_ptr keeps the channel and its mutex alive while this call waits for the lock, even
  // if FT_Close takes the channel out of the table meanwhile.
  const std::shared_ptr<OpenChannel> channel = FindOpenChannel(handle);
  if (!channel) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(channel->mutex);
  // FT_Close frees the context under this same lock and leaves null, so a call that found the
  // channel just before the close stops here.
  if (channel->context == nullptr) return FT_INVALID_HANDLE;
  return action(*channel);
}

// receivedHead counts the bytes at the front that were already handed out: with 100 received and a
// head of 30, 70 are queued.
std::size_t QueuedBytes(const OpenChannel& channel) {
  return channel.received.size() - channel.receivedHead;
}

void DropQueue(OpenChannel& channel) {
  channel.received.clear();
  channel.receivedHead = 0;
}

// Moves what the bridge holds now into the queue, as far as it has room.
// Bytes already read leave the queue first: they take no room, so a queue
// read part of the way still counts every byte the bridge has waiting.
bool FillQueue(OpenChannel& channel) {
  channel.received.erase(channel.received.begin(),
                         channel.received.begin() + static_cast<long>(channel.receivedHead));
  // The head must go back together with the erase. Left at 30 after 30 of 100 bytes were erased,
  // it would make QueuedBytes report 40 instead of 70.
  channel.receivedHead = 0;
  std::uint8_t chunk[4096];
  while (channel.received.size() < kReceiveQueueBytes) {
    // Asking for no more than the free room keeps the queue within the capacity OpenListed
    // reserved, so the insert below does not have to allocate inside a noexcept call.
    const int room = static_cast<int>(
        std::min(sizeof chunk, kReceiveQueueBytes - channel.received.size()));
    const int got = ftdi_read_data(channel.context, chunk, room);
    if (got < 0) return false;
    if (got == 0) break;
    channel.received.insert(channel.received.end(), chunk, chunk + got);
  }
  return true;
}

DWORD TakeQueued(OpenChannel& channel, std::uint8_t* out, DWORD count) {
  const auto n = static_cast<DWORD>(std::min<std::size_t>(count, QueuedBytes(channel)));
  std::memcpy(out, channel.received.data() + channel.receivedHead, n);
  channel.receivedHead += n;
  // An emptied queue starts again at 0, so bytes already read do not pile up in front of new ones.
  if (channel.receivedHead == channel.received.size()) DropQueue(channel);
  return n;
}

}  // namespace
}  // namespace ftd2xx

using namespace ftd2xx;

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baud) noexcept {
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    // libftdi takes the rate as an int, and a larger value would turn negative in the cast.
    if (baud == 0 || baud > 0x7FFFFFFFu) return FT_INVALID_BAUD_RATE;
    const int result = ftdi_set_baudrate(channel.context, static_cast<int>(baud));
    // libftdi keeps -1 for a rate it cannot make; its other negative results mean that the request
    // to the bridge failed.
    if (result == -1) return FT_INVALID_BAUD_RATE;
    return result < 0 ? FT_IO_ERROR : FT_OK;
  });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readMs, DWORD writeMs) noexcept {
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    constexpr DWORD kLongest = 0x7FFFFFFFu;
    if (readMs == 0 || writeMs == 0 || readMs > kLongest || writeMs > kLongest) {
      return FT_INVALID_PARAMETER;
    }
    // The value is kept twice: readTimeoutMs sets the deadline of a whole FT_Read, the context's
    // field bounds a single USB transfer.
    channel.readTimeoutMs = readMs;
    channel.context->usb_read_timeout = static_cast<int>(readMs);
    channel.context->usb_write_timeout = static_cast<int>(writeMs);
    return FT_OK;
  });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, UCHAR ms) noexcept {
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    // A UCHAR ends at 255, so 0 is the only value out of range.
    if (ms == 0) return FT_INVALID_PARAMETER;
    return ftdi_set_latency_timer(channel.context, ms) < 0 ? FT_IO_ERROR : FT_OK;
  });
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD count, DWORD* got) noexcept {
  if (buffer == nullptr || got == nullptr) return FT_INVALID_PARAMETER;
  *got = 0;
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Bytes that FT_GetQueueStatus moved into the queue arrived before those still in the bridge,
    // so they must go out first to keep the order.
    DWORD total = TakeQueued(channel, out, count);
    const std::uint64_t deadline = ReadClockMillis() + channel.readTimeoutMs;
    while (total < count) {
      // Large reads go in pieces of at most 65536 bytes, so the deadline is looked at between
      // them. If each piece comes in full, 200000 bytes take three such pieces and one of 3392.
      const int want = static_cast<int>(std::min<DWORD>(count - total, 0x10000u));
      const int result = ftdi_read_data(channel.context, out + total, want);
      if (result < 0) {
        *got = total;
        return FT_IO_ERROR;
      }
      total += static_cast<DWORD>(result);
      if (total == count) break;
      // The clock is checked after the poll, so what is already waiting is fetched at least once
      // however short the time-out. Leaving here gives FT_OK with fewer bytes than asked for.
      if (ReadClockMillis() >= deadline) break;
      if (result == 0) ReadClockPause();
    }
    *got = total;
    return FT_OK;
  });
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD count, DWORD* written) noexcept {
  if (buffer == nullptr || written == nullptr) return FT_INVALID_PARAMETER;
  *written = 0;
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    if (count > 0x7FFFFFFFu) return FT_INVALID_PARAMETER;
    const int result = ftdi_write_data(channel.context, static_cast<const unsigned char*>(buffer),
                                       static_cast<int>(count));
    if (result < 0) return FT_IO_ERROR;
    *written = static_cast<DWORD>(result);
    // A short write is a failure, yet *written still tells how far it came: 60 of 100 bytes gives
    // FT_IO_ERROR with 60.
    return static_cast<DWORD>(result) == count ? FT_OK : FT_IO_ERROR;
  });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, DWORD* count) noexcept {
  if (count == nullptr) return FT_INVALID_PARAMETER;
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    // Counting means fetching: the bytes move into the queue and wait there for FT_Read. If the
    // link fails part of the way, the count still covers those moved before.
    const bool ok = FillQueue(channel);
    *count = static_cast<DWORD>(QueuedBytes(channel));
    return ok ? FT_OK : FT_IO_ERROR;
  });
}

FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) noexcept {
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    if ((mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0) return FT_INVALID_PARAMETER;
    if ((mask & FT_PURGE_RX) != 0) {
      // Bytes already in our queue are out of reach of libftdi's flush and would turn up in the
      // next FT_Read.
      DropQueue(channel);
      if (ftdi_tciflush(channel.context) < 0) return FT_IO_ERROR;
    }
    if ((mask & FT_PURGE_TX) != 0 && ftdi_tcoflush(channel.context) < 0) return FT_IO_ERROR;
    return FT_OK;
  });
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) noexcept {
  return WithChannel(handle, [&](OpenChannel& channel) -> FT_STATUS {
    DropQueue(channel);
    return ftdi_usb_reset(channel.context) < 0 ? FT_IO_ERROR : FT_OK;
  });
}
