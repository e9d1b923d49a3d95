// The caller's side of the transport: construction and destruction, the
// command slot, and the core-band-bias requests.

#include "wz/core/transport/device_interface.h"

#include <libusb-1.0/libusb.h>

#include "platform/assert/always_assert.h"
#include "wz/core/transport/usb_discovery.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/thread_priority.h"

namespace wz {
namespace {

constexpr const char* kDeviceInterfaceSource = "wz_device_interface";

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kCoreBandBiasRequest = 0xC5;
constexpr int kCoreBandBiasEntries = 201;
constexpr unsigned kControlTimeoutMs = 1000;

}  // namespace

DeviceInterface::DeviceInterface(int32_t serial)
    : serial_(serial), flashBuffer_(kFlashPageBytes, 0) {
  thread_ = std::thread(&DeviceInterface::InterfaceThread, this);
  // Refused without the privilege for it; the thread then runs at normal
  // priority.
  instrument::SetThreadPriorityRealTime(thread_);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return state_ != kStateStarting; });
  instrument::openrefusal::Adopt(openRefusal_);
}

DeviceInterface::~DeviceInterface() {
  {
    std::lock_guard lock(mutex_);
    closing_.store(true);
  }
  changed_.notify_all();
  thread_.join();
  std::lock_guard lock(mutex_);
  state_ = kStateClosed;
}

int DeviceInterface::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool DeviceInterface::IsIdle() const {
  std::lock_guard lock(mutex_);
  return idle_;
}

int DeviceInterface::CommandsQueued() const {
  std::lock_guard lock(mutex_);
  return queued_;
}

bool DeviceInterface::AddCommand(const DeviceCommand& command) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0 || state_ != kStateOpen; });
    if (state_ != kStateOpen || closing_.load()) return false;
    command_ = command;
    queued_ = 1;
    // With the thread idle, the status held is the answer to a command
    // already over: a read of the new command's outcome before the thread
    // takes it must not find that old failure.
    if (idle_) transferStatus_.store(0);
  }
  changed_.notify_all();
  return true;
}

bool DeviceInterface::WaitUntilSlotEmpty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0 || state_ != kStateOpen; });
  return queued_ == 0;
}

int DeviceInterface::WaitUntilWritten() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0 || state_ != kStateOpen; });
  return queued_ == 0 ? lastWriteStatus_ : wzDeviceConnectionErr;
}

bool DeviceInterface::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (queued_ == 0 && idle_) || state_ != kStateOpen; });
  return queued_ == 0 && idle_;
}

int DeviceInterface::WaitUntilIdleOrGivenUp(const std::atomic<bool>& givenUp) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (queued_ == 0 && idle_) || state_ != kStateOpen || givenUp.load(); });
  if (queued_ == 0 && idle_) return kIdle;
  return state_ != kStateOpen ? kEnded : kGivenUp;
}

void DeviceInterface::WakeWaiters() {
  // Taken and released, so that a waiter between testing its flag and
  // sleeping has gone to sleep before the notification.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

int DeviceInterface::WriteCoreBandBias(const uint16_t* table) {
  ALWAYS_ASSERT(kDeviceInterfaceSource, table != nullptr);
  if (deviceType_ != kDeviceTypeWZ50D) return wzNotSupportedErr;
  if (State() != kStateOpen) return wzDeviceConnectionErr;
  for (int i = 0; i < kCoreBandBiasEntries; ++i) {
    uint8_t value[2];
    instrument::StoreLE16(value, table[i]);
    const int moved = libusb_control_transfer(handle_, kVendorOut, kCoreBandBiasRequest, 0,
                                              static_cast<uint16_t>(i), value, sizeof value,
                                              kControlTimeoutMs);
    if (moved != static_cast<int>(sizeof value)) return wzDeviceConnectionErr;
  }
  return wzNoError;
}

int DeviceInterface::GetCoreBandBias(uint16_t*) { return wzNotSupportedErr; }

}  // namespace wz
