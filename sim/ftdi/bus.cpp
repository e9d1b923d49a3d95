/*
 * Holds the registry of simulated bridges and the calls that attach them, set faults, queue bytes
 * for the host and report channel state. Each of these calls holds BusMutex() for its whole body,
 * while the helpers in detail take no lock and rely on the caller's. The fault setters just store
 * a flag or a count in the bridge's entry, so removing the entry also removes its faults. An
 * unknown id throws std::out_of_range from at(), except in DetachBridge, where it does nothing.
 */
#include "sim/ftdi/bus.h"

#include <stdexcept>

#include "sim/ftdi/bus_state.h"

namespace sim::ftdi {
namespace detail {

std::mutex& BusMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: the threads of a unit a library still has open read from
// its bridge while the process exits.
std::map<int, SimBridge>& Bridges() {
  static auto* const bridges = new std::map<int, SimBridge>;
  return *bridges;
}

int ChannelCount(int productId) {
  switch (productId) {
    case 0x6010: return 2;
    case 0x6011: return 4;
    default: return 1;
  }
}

namespace {
// Starts at 1 because 0 means "not open" in a libftdi context. ResetBus does not rewind it, so an
// id from before a reset cannot reach a bridge attached later.
int g_nextId = 1;  // guarded by BusMutex()

SimChannel& ChannelOf(int id, int channel) {
  SimBridge& bridge = Bridges().at(id);
  if (channel < 0 || channel >= static_cast<int>(bridge.channels.size())) {
    throw std::out_of_range("no such channel");
  }
  return bridge.channels[static_cast<std::size_t>(channel)];
}
}  // namespace

}  // namespace detail

using namespace detail;

int AttachBridge(BridgeSetup setup) {
  std::lock_guard<std::mutex> lock(BusMutex());
  SimBridge bridge;
  bridge.channels.resize(static_cast<std::size_t>(ChannelCount(setup.productId)));
  // Models left out become null and surplus ones are dropped, so one index fits both
  // setup.channels and bridge.channels.
  setup.channels.resize(bridge.channels.size());
  bridge.setup = std::move(setup);
  const int id = g_nextId++;
  Bridges().emplace(id, std::move(bridge));
  return id;
}

void DetachBridge(int id) {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().erase(id);
}

void ResetBus() {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().clear();
}

void SetOpenRefused(int id, bool refused) {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().at(id).openRefused = refused;
}

void SetAccessDenied(int id, bool denied) {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().at(id).accessDenied = denied;
}

void SetUnplugged(int id, bool unplugged) {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().at(id).unplugged = unplugged;
}

void FailNextWrites(int id, int count) {
  std::lock_guard<std::mutex> lock(BusMutex());
  Bridges().at(id).writesToFail = count;
}

void SendToHost(int id, int channel, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(BusMutex());
  auto& queue = ChannelOf(id, channel).toHost;
  queue.insert(queue.end(), bytes.begin(), bytes.end());
}

ChannelState StateOf(int id, int channel) {
  std::lock_guard<std::mutex> lock(BusMutex());
  SimChannel& sim = ChannelOf(id, channel);
  ChannelState state = sim.state;
  // Filled in on the copy alone; the stored state does not track the queue's length.
  state.pendingToHost = sim.toHost.size();
  return state;
}

}  // namespace sim::ftdi
