#pragma once

// CommandQueue: the command packets of started sweeps waiting for a transfer
// thread to send them, each with the number of 8 KiB blocks (data plus aux)
// that packet makes the instrument return.
//
// The queue holds pointers into the command lists, not copies: a queued list
// must stay alive and unchanged until its packets have been sent. The engines
// queue lists they own for their whole life.
//
// Written once for the zr and yq libraries: AddToQueue takes either library's
// command list (packet count, per-packet data and aux counts, packet bytes).
//
// Threading: the caller's thread appends, the transfer thread pops; one mutex
// guards the links. Appending may allocate (per sweep, never per data block).

#include <cstdint>
#include <deque>
#include <mutex>

namespace instrument {

class CommandQueue {
 public:
  static constexpr int kPacketBytes = 2048;

  struct Link {
    const uint8_t* packet = nullptr;  // kPacketBytes bytes, owned by the queued list
    uint32_t transfers = 0;           // 8 KiB data and aux blocks the packet asks for
  };

  // Appends one link per packet of `list`, in packet order, under one lock so
  // that the packets of two sweeps never interleave. `firstPacket`, when not
  // null, is sent in place of the list's first packet (a per-sweep copy with
  // a few words changed); it keeps the first packet's counts.
  template <typename List>
  void AddToQueue(const List& list, const uint8_t* firstPacket = nullptr) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < list.GetCommandCount(); ++i) {
      const uint8_t* packet = (i == 0 && firstPacket != nullptr) ? firstPacket : PacketBytes(list, i);
      links_.push_back({packet, list.GetXferCount(i) + list.GetAuxPacketCount(i)});
    }
  }

  // Removes the oldest link into `link` when there is one and `canTake`
  // accepts it; false otherwise (the link stays queued).
  template <typename Accept>
  bool PopFrontIf(Link& link, Accept canTake) {
    std::lock_guard lock(mutex_);
    if (links_.empty() || !canTake(links_.front())) return false;
    link = links_.front();
    links_.pop_front();
    return true;
  }

  bool Empty() const {
    std::lock_guard lock(mutex_);
    return links_.empty();
  }

 private:
  // The zr list names its packet getter GetCommandPtr (bytes), the yq list
  // GetCommand (words); both point at whole little-endian packets.
  template <typename List>
  static const uint8_t* PacketBytes(const List& list, int i) {
    if constexpr (requires { list.GetCommandPtr(i); }) {
      return list.GetCommandPtr(i);
    } else {
      return reinterpret_cast<const uint8_t*>(list.GetCommand(i));
    }
  }

  mutable std::mutex mutex_;
  std::deque<Link> links_;
};

}  // namespace instrument
