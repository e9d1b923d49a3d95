#pragma once

// The simulated FTDI bridges behind the fake libftdi (libftdi_fake.cpp): a
// process-wide registry of attached bridges, each with one model per channel,
// faults on demand, and what the host set on each channel for assertions.
// Linked into tests in place of libftdi1. Thread-safe: one lock guards the
// registry, and models are called under it (they must not call back into
// libftdi).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::ftdi {

constexpr int kVendorId = 0x0403;

// The far side of one channel: bytes the host wrote arrive in Receive, and
// whatever the model appends to `toHost` becomes readable by the host.
class ChannelModel {
 public:
  virtual ~ChannelModel() = default;
  virtual void Receive(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& toHost) = 0;
  // The host is about to read the channel, which holds `queued` bytes: a
  // model whose data are made as they are taken (a free-running stream)
  // appends more to `toHost` here. Called under the bus lock, as Receive.
  virtual void HostReading(std::size_t /*queued*/, std::vector<std::uint8_t>& /*toHost*/) {}
};

struct BridgeSetup {
  int productId = 0x6001;  // 0x6010: two channels, 0x6011: four, others one
  std::string manufacturer;
  std::string product;      // the USB product text
  std::string serial;       // the USB serial text
  std::vector<std::uint8_t> eeprom;  // the configuration EEPROM; empty: none fitted
  std::vector<std::shared_ptr<ChannelModel>> channels;  // one per channel; null: silent
};

// What the host last set on a channel, and how often it reset or purged it.
struct ChannelState {
  bool open = false;
  int baudRate = 0;
  int latencyMs = 0;
  int readTimeoutMs = 0;   // libftdi's transfer time-outs at the last read/write
  int writeTimeoutMs = 0;
  int rxPurges = 0;
  int txPurges = 0;
  int resets = 0;
  std::size_t pendingToHost = 0;  // bytes the host has not read yet
};

// Attaches a bridge; returns its id (never 0).
int AttachBridge(BridgeSetup setup);
void DetachBridge(int id);
// Detaches everything and clears every fault.
void ResetBus();

// Faults. Another program holds the bridge's channels: every open fails as
// libftdi reports an interface it cannot claim (-5), before anything reaches
// the bridge.
void SetOpenRefused(int id, bool refused);
// The bridge is attached but this user may not open it (no udev rule): as
// libftdi over libusb on Linux, reading its strings and opening it fail with
// -4 ("libusb_open() failed") and errno EACCES from the device node's open.
void SetAccessDenied(int id, bool denied);
// Reads and writes on the bridge's open channels fail as a bridge that left
// the bus; its strings can no longer be read.
void SetUnplugged(int id, bool unplugged);
// The bridge's next `count` writes fail as a bulk transfer that timed out
// and reach nothing; reads, and the writes after them, go on as before.
void FailNextWrites(int id, int count);

// Puts bytes into a channel's receive queue as if the far side had sent them.
void SendToHost(int id, int channel, const std::vector<std::uint8_t>& bytes);

ChannelState StateOf(int id, int channel);

}  // namespace sim::ftdi
