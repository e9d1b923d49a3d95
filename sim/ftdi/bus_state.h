#pragma once

// Internal to sim_ftdi: the registry that bus.cpp manages and the fake
// libftdi functions read. Everything here is guarded by BusMutex().

#include <deque>
#include <map>
#include <mutex>

#include "sim/ftdi/bus.h"

namespace sim::ftdi::detail {

struct SimChannel {
  ChannelState state;
  std::deque<std::uint8_t> toHost;
};

struct SimBridge {
  BridgeSetup setup;
  std::vector<SimChannel> channels;
  bool openRefused = false;
  bool accessDenied = false;
  bool unplugged = false;
  int writesToFail = 0;
};

std::mutex& BusMutex();
// Attached bridges by id, in attachment order (the order libftdi lists them).
std::map<int, SimBridge>& Bridges();

// 1, 2 or 4 by product ID.
int ChannelCount(int productId);

}  // namespace sim::ftdi::detail
