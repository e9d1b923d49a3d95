#include "platform/ftd2xx/open_channels.h"

#include <array>

namespace ftd2xx {
namespace {

constexpr std::size_t kSlots = 64;

struct Slot {
  std::uint32_t generation = 0;
  std::shared_ptr<OpenChannel> channel;
};

struct ChannelTable {
  std::mutex mutex;
  std::array<Slot, kSlots> slots;  // guarded by mutex
};

// Never destroyed: the threads of a unit still open read through its channel
// while the process exits.
ChannelTable& Channels() {
  static ChannelTable* const table = new ChannelTable;
  return *table;
}

// Low 8 bits: slot + 1 (1..64); the bits above: the generation (from 1), as
// many of its low bits as a pointer holds beside the slot (24 on 32-bit ARM:
// a stale handle could match again only after 16 million opens of its slot).
constexpr unsigned kSlotBits = 8;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
constexpr std::uintptr_t kGenerationMask = ~std::uintptr_t{0} >> kSlotBits;

FT_HANDLE MakeHandle(std::size_t slot, std::uint32_t generation) {
  const std::uintptr_t value = (generation & kGenerationMask) << kSlotBits | (slot + 1);
  return reinterpret_cast<FT_HANDLE>(value);
}

// The slot a handle names when it is current, else kSlots.
std::size_t SlotOf(FT_HANDLE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  const std::uintptr_t low = value & kSlotMask;
  if (low == 0 || low > kSlots) return kSlots;
  const std::size_t slot = static_cast<std::size_t>(low - 1);
  const Slot& entry = Channels().slots[slot];  // the caller holds the mutex
  if (!entry.channel || (entry.generation & kGenerationMask) != value >> kSlotBits) return kSlots;
  return slot;
}

}  // namespace

FT_HANDLE AddOpenChannel(std::shared_ptr<OpenChannel> channel) {
  ChannelTable& table = Channels();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    Slot& entry = table.slots[slot];
    if (entry.channel) continue;
    entry.channel = std::move(channel);
    ++entry.generation;
    return MakeHandle(slot, entry.generation);
  }
  return nullptr;
}

std::shared_ptr<OpenChannel> FindOpenChannel(FT_HANDLE handle) {
  ChannelTable& table = Channels();
  std::lock_guard<std::mutex> lock(table.mutex);
  const std::size_t slot = SlotOf(handle);
  return slot < kSlots ? table.slots[slot].channel : nullptr;
}

std::shared_ptr<OpenChannel> RemoveOpenChannel(FT_HANDLE handle) {
  ChannelTable& table = Channels();
  std::lock_guard<std::mutex> lock(table.mutex);
  const std::size_t slot = SlotOf(handle);
  if (slot == kSlots) return nullptr;
  return std::move(table.slots[slot].channel);
}

FT_HANDLE HandleOfListedChannel(const ListedChannel& listing) {
  ChannelTable& table = Channels();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    const Slot& entry = table.slots[slot];
    // listing is written once before the channel enters the table.
    if (entry.channel && SameChannel(entry.channel->listing, listing)) {
      return MakeHandle(slot, entry.generation);
    }
  }
  return nullptr;
}

}  // namespace ftd2xx
