// The device base: port I/O and the WZ50D's UART.

#include <algorithm>

#include "wz/core/device/wz_device.h"
#include "instrument/base/system_time.h"

namespace wz {
namespace {

// The unit applies a port word within this time on each side of it.
constexpr int kPortSettleMs = 10;
// Port 1 bits that route the reference from outside: the unit's own
// timebase correction no longer applies.
constexpr uint32_t kExternalReferenceBits = (1u << 3) | (1u << 8);
// With port1 = 0x108 the unit is sent 0x008 joined with port2: this bit selects the correction
// ratio here but is left out of the word.
constexpr uint32_t kPort1ReferenceBit = 1u << 8;

constexpr uint32_t kSweepSwitchingBit = 1u << 21;
constexpr uint32_t kStreamSwitchingBit = 1u << 20;
constexpr int kStreamCountShift = 12;
constexpr int kUARTStreamWordsOffset = 784;
constexpr uint32_t kUARTImmediateBits = 0xC00000;
constexpr int kUARTDataShift = 24;
constexpr uint32_t kUARTCountMask = 0xFFFFFF;
constexpr int32_t kMaxUARTRate = 11;
constexpr uint32_t kUARTPort2Mode = 6;

// WZ50D port word by the port-2 mode: with port 1 in mode 1, and otherwise.
uint32_t Port50DBase(uint32_t port1, uint32_t port2) {
  // Port 1 decides only the 0x8 bit, whatever port 2 asks for. Port-2 mode 2 shares the default
  // word and is told apart by port2TriggerMode_ alone.
  const bool first = port1 == 1;
  switch (port2) {
    case 1: return first ? 0x400108 : 0x400100;
    case 3: return first ? 0x168 : 0x160;
    case 4: return first ? 0x108 : 0x100;
    case 5: return first ? 0x128 : 0x120;
    case 6: return first ? 0x800108 : 0x800100;
    default: return first ? 0x148 : 0x140;
  }
}

}  // namespace

void Device::WaitForEmptySlot() { transport_->WaitUntilSlotEmpty(); }

// Sets just the opcode and port word in command_, so anything else the caller left there goes out
// too. Blocks for at least 20 ms, even when queueing fails.
wzStatus Device::SendPortWord(uint32_t word) {
  command_.SetOpcode(kOpPortConfig);
  command_.SetU32(kPortWordOffset, word);
  instrument::SystemSleep(kPortSettleMs);
  const wzStatus queued = AddCommand();
  instrument::SystemSleep(kPortSettleMs);
  return queued;
}

wzStatus Device::ConfigurePortIO(uint32_t port1, uint32_t port2, bool force) {
  if (IsWZ50D()) return ConfigurePortIO_50D(port1, port2);
  uint32_t word = port1 | port2;
  // An unchanged word costs neither the slot wait nor the settling time; `force` sends it anyway.
  if (word == portWord_.load() && !force) return wzNoError;
  WaitForEmptySlot();
  if ((port1 & kExternalReferenceBits) != 0) {
    word = port2 | (port1 & ~kPort1ReferenceBit);
    // The plans pass oscRatio_ to their frame setup, so a new value reaches a measurement when it
    // is next configured.
    oscRatio_ = 1.0;
  } else {
    oscRatio_ = corrections_->GetOscRatio();
  }
  portWord_.store(word);
  command_.Clear();
  return SendPortWord(word);
}

// Sends the word on every call, unchanged or not. The stored word carries no switching bits or
// UART data; later calls add those to a copy.
wzStatus Device::ConfigurePortIO_50D(uint32_t port1, uint32_t port2) {
  uartMode_ = port2 == kUARTPort2Mode;
  port2TriggerMode_.store(port2 == 2 || port2 == 3);
  const uint32_t word = Port50DBase(port1, port2) | UARTBaudRateToConfigBits(static_cast<int32_t>(uartRate_));
  portWord_.store(word);
  WaitForEmptySlot();
  command_.Clear();
  const wzStatus queued = SendPortWord(word);
  WaitForEmptySlot();
  return queued;
}

wzStatus Device::ConfigureUARTRate(int32_t rate) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  // The cast turns a negative rate into a huge one, so a single comparison limits it to 0..11. The
  // accepted rate reaches the unit with the next ConfigurePortIO.
  if (static_cast<uint32_t>(rate) > kMaxUARTRate) return wzInvalidParameterErr;
  uartRate_ = static_cast<uint32_t>(rate);
  return wzNoError;
}

wzStatus Device::SetUARTSweeping(const double* frequencies, const uint8_t* data, int32_t count) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  uartSweepList_.clear();
  for (int32_t i = 0; i < count; ++i) uartSweepList_.push_back({frequencies[i], data[i]});
  // Entries of equal frequency keep the caller's order. Given 2 GHz then 1 GHz, the list becomes
  // -1e9, 2 GHz, each with its own byte.
  std::stable_sort(uartSweepList_.begin(), uartSweepList_.end(),
                   [](const UARTSweepState& a, const UARTSweepState& b) { return a.frequency < b.frequency; });
  // The lowest entry's byte applies from the start of every sweep.
  if (!uartSweepList_.empty()) uartSweepList_.front().frequency = -1e9;
  return wzNoError;
}

wzStatus Device::DisableUARTSweeping() {
  if (!IsWZ50D()) return wzNotSupportedErr;
  uartSweepList_.clear();
  return wzNoError;
}

wzStatus Device::SetUARTStreaming(const uint8_t* data, const uint32_t* counts, int32_t count) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  // Checked before the list is cleared, so a rejected call leaves the earlier list in place.
  if (count < 0 || count > kMaxUARTStreamEntries) return wzInvalidParameterErr;
  uartStreamList_.clear();
  // The unit's word holds the count less one: 1000 is stored as 999, and both 0 and 1 as 0.
  for (int32_t i = 0; i < count; ++i) uartStreamList_.push_back({data[i], counts[i] == 0 ? 0 : counts[i] - 1});
  return wzNoError;
}

wzStatus Device::DisableUARTStreaming() {
  if (!IsWZ50D()) return wzNotSupportedErr;
  uartStreamList_.clear();
  return wzNoError;
}

wzStatus Device::ConfigurePortForUARTSwitching(uint32_t mode) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  // A list with one entry has nothing to switch to, so switching needs at least two. The mode
  // picks which list counts.
  const bool sweepSwitching = mode == kModeSweepAcq && uartSweepList_.size() > 1;
  const bool streamSwitching = mode == kModeIQ && uartStreamList_.size() > 1;
  if (!sweepSwitching && !streamSwitching) return wzNoError;
  WaitForEmptySlot();
  command_.Clear();
  uint32_t word = portWord_.load();
  if (sweepSwitching) word |= kSweepSwitchingBit;
  if (streamSwitching) {
    // The number of entries starts at bit 12: three entries add 0x3000.
    word |= kStreamSwitchingBit | static_cast<uint32_t>(uartStreamList_.size()) << kStreamCountShift;
    for (size_t i = 0; i < uartStreamList_.size(); ++i) {
      const UARTStreamState& entry = uartStreamList_[i];
      // One 32-bit word per entry, data byte on top: data 0x41 with a count of 1000 gives
      // 0x410003E7. These must follow Clear(), which would wipe them.
      command_.SetU32(kUARTStreamWordsOffset + 4 * static_cast<int>(i),
                      entry.data << kUARTDataShift | (entry.countMinusOne & kUARTCountMask));
    }
    uartStreamingActive_.store(true);
  }
  const wzStatus queued = SendPortWord(word);
  WaitForEmptySlot();
  return queued;
}

// Ends stream switching by sending the stored port word, which never received the switching bit or
// entry count. Without active streaming it sends nothing and succeeds.
wzStatus Device::StopUARTDoppler() {
  if (!IsWZ50D()) return wzNotSupportedErr;
  if (!uartStreamingActive_.load()) return wzNoError;
  WaitForEmptySlot();
  const wzStatus queued = SendPortWord(portWord_.load());
  WaitForEmptySlot();
  uartStreamingActive_.store(false);
  return queued;
}

wzStatus Device::WriteUARTImm(uint8_t data) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  // Set only by a port configuration with port 2 in mode 6, which must therefore come first.
  if (!uartMode_) return wzDeviceNotConfiguredErr;
  WaitForEmptySlot();
  const wzStatus queued =
      SendPortWord(portWord_.load() | static_cast<uint32_t>(data) << kUARTDataShift | kUARTImmediateBits);
  WaitForEmptySlot();
  return queued;
}

}  // namespace wz
