// Device: the GPIO port, SPI writes through it, and the GPIO tables the
// sweep and I/Q plans apply.

#include <algorithm>

#include "zr/core/transport/device_interface.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// The GPIO word (output byte, pin directions, SPI byte count) and, two
// registers on, the SPI data word.
constexpr uint16_t kGPIORegister = 0x1A0;
constexpr uint32_t kFirstStateBit = 1u << 8;
constexpr uint32_t kSecondStateBit = 1u << 9;
constexpr int kSPICountShift = 10;
constexpr uint32_t kSPICountMask = 3u << kSPICountShift;
// Dwell counts of the switching table, in the unit's counting steps.
constexpr uint32_t kMinSwitchCount = 1;
constexpr uint32_t kMaxSwitchCount = 4194302;
constexpr int kMaxSwitchEntries = 64;

// An SPI write clocks 144 cycles for its first byte and 128 for each further
// one; the wait keeps the next command off the port until it is done.
constexpr uint16_t SPIWaitClocks(int byteCount) {
  return static_cast<uint16_t>(((byteCount << 7) | 16) & 0xFFF0);
}

}  // namespace

ZrStatus Device::ConfigGPIOImm(ZrGPIOState first, ZrGPIOState second) {
  if (Busy()) return zrInvalidConfigurationErr;
  gpioWord_ &= ~(kFirstStateBit | kSecondStateBit);
  if ((first & 1) != 0) gpioWord_ |= kFirstStateBit;
  if ((second & 1) != 0) gpioWord_ |= kSecondStateBit;
  CommandList list;
  list.AddSetGPIOState(gpioWord_);
  return SendAndReport(list);
}

ZrStatus Device::GetGPIOState(ZrGPIOState* first, ZrGPIOState* second) const {
  if (first != nullptr) *first = (gpioWord_ & kFirstStateBit) != 0 ? zrGPIOStateInput : zrGPIOStateOutput;
  if (second != nullptr) *second = (gpioWord_ & kSecondStateBit) != 0 ? zrGPIOStateInput : zrGPIOStateOutput;
  return zrNoError;
}

ZrStatus Device::WriteGPIOImm(uint8_t data) {
  if (Busy()) return zrInvalidConfigurationErr;
  gpioWord_ = (gpioWord_ & ~0xFFu) | data;
  CommandList list;
  list.AddSetGPIOState(gpioWord_);
  return SendAndReport(list);
}

ZrStatus Device::ReadGPIO(uint8_t* data) {
  // Idle, and no custom transfer that may be pending on the fetch's slot.
  if (IsIdleState() && !Busy()) UpdateAuxData(false);
  *data = statusReader_.GPIOInputs();
  return transport_->TransferStatus();
}

ZrStatus Device::WriteSPIImm(uint32_t data, int byteCount) {
  if (Busy()) return zrInvalidConfigurationErr;
  gpioWord_ = (gpioWord_ & ~kSPICountMask) |
              ((static_cast<uint32_t>(byteCount - 1) << kSPICountShift) & kSPICountMask);
  const uint32_t words[3] = {gpioWord_, 0, data};
  CommandList list;
  list.AddConfigMemoryWrite(3, kGPIORegister, words);
  list.AddWait(SPIWaitClocks(byteCount));
  return SendAndReport(list);
}

ZrStatus Device::DisableGPIOSweep() {
  gpioSweep_.clear();
  return zrNoError;
}

ZrStatus Device::SetGPIOSweep(const ZrGPIOStep* steps, int count) {
  gpioSweep_.assign(steps, steps + std::max(count, 0));
  std::stable_sort(gpioSweep_.begin(), gpioSweep_.end(),
                   [](const ZrGPIOStep& a, const ZrGPIOStep& b) { return a.frequency < b.frequency; });
  return zrNoError;
}

ZrStatus Device::DisableGPIOSwitching() {
  gpioSwitching_ = GPIOSwitchState{};
  return zrNoError;
}

ZrStatus Device::SetGPIOSwitching(const uint8_t* gpio, const uint32_t* counts, int count) {
  if (count < 1 || count > kMaxSwitchEntries) return zrInvalidParameterErr;
  if (gpio == nullptr || counts == nullptr) return zrNullPtrErr;
  bool clamped = false;
  for (int i = 0; i < count; ++i) {
    gpioSwitching_.gpio[i] = gpio[i];
    gpioSwitching_.counts[i] = std::clamp(counts[i], kMinSwitchCount, kMaxSwitchCount);
    clamped = clamped || gpioSwitching_.counts[i] != counts[i];
  }
  gpioSwitching_.count = count;
  gpioSwitching_.enabled = true;
  return clamped ? zrSettingClamped : zrNoError;
}

}  // namespace zr
