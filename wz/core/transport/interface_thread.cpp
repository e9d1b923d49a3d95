// The interface thread: opening the unit, the command loop, and closing.

#include <libusb-1.0/libusb.h>

#include <exception>

#include "wz/core/transport/device_interface.h"
#include "wz/core/transport/usb_discovery.h"
#include "instrument/transport/usb_bus.h"
#include "instrument/transport/usb_device.h"

namespace wz {
namespace {

constexpr uint8_t kCommandEndpoint = 0x01;
constexpr unsigned kCommandTimeoutMs = 250;
constexpr int kInterface = 0;

}  // namespace

void DeviceInterface::InterfaceThread() {
  // Nothing may leave the thread: a failure of its own ends it as a closed
  // transport, which callers see as State() 1.
  try {
    const bool opened = OpenUnit();
    openRefusal_ = instrument::openrefusal::Current();
    if (!opened) {
      Publish(kStateClosed);
      return;
    }
    Init();
  } catch (const std::exception&) {
    CleanUp();
    Publish(kStateClosed);
    return;
  }
  Publish(kStateOpen);
  try {
    Idle();
  } catch (const std::exception&) {
  }
  // Callers waiting on the slot learn that no one will take it.
  Publish(kStateClosed);
  CleanUp();
}

bool DeviceInterface::OpenUnit() {
  auto claim = [this](libusb_device_handle* handle) {
    const int32_t pid = instrument::GetPID(handle);
    const instrument::UsbBusAddress where = instrument::GetUsbBusAddress(handle);
    int32_t serial = 0;
    if (!IsWZ50VIDPID(instrument::GetVID(handle), pid) || OpenUnits::IsOpen(where) || !ReadUnitSerial(handle, serial) ||
        serial != serial_) {
      return false;
    }
    // A driver the system bound keeps the interface from being claimed; none
    // bound (or no such notion on this system) is fine too.
    libusb_detach_kernel_driver(handle, kInterface);
    if (instrument::ClaimUSBInterface(handle) != LIBUSB_SUCCESS) return false;
    // Another transport of this process may have claimed it meanwhile.
    if (!OpenUnits::Open(where)) {
      instrument::ReleaseUSBInterface(handle);
      return false;
    }
    where_ = where;
    deviceType_ = GetDeviceTypeFromPID(pid);
    revision_ = GetWZ50CRevisionFromPID(pid);
    return true;
  };
  handle_ = instrument::VisitAttachedDevices(claim);
  return handle_ != nullptr;
}

void DeviceInterface::Init() {
  for (int i = 0; i < kPairs; ++i) ring_[i] = std::make_unique<TransferPair>(i, handle_);
}

void DeviceInterface::CleanUp() {
  // Destroying a pair cancels what is still in flight and waits for it.
  for (auto& pair : ring_) pair.reset();
  if (handle_ == nullptr) return;
  instrument::ReleaseUSBInterface(handle_);
  instrument::CloseUSBDevice(handle_);
  handle_ = nullptr;
  OpenUnits::Close(where_);
}

void DeviceInterface::Publish(int state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
    // Open, the thread has yet to take a command; ended, it answers none.
    idle_ = state == kStateOpen;
  }
  changed_.notify_all();
}

void DeviceInterface::Idle() {
  while (TakeCommand()) {
    transferStatus_.store(0);
    const bool readsData = ReadsData(current_);
    if (readsData && dataMayBeOutOfStep_ && DrainLeftOverData()) dataMayBeOutOfStep_ = false;
    const int written = SendCommand(current_);
    ReleaseSlot(written);
    // A command that did not reach the unit gets no answer to read.
    if (written == wzNoError) {
      Dispatch(current_);
    } else {
      SetStatus(written);
    }
    // A failed transfer may have left one endpoint holding data the other
    // no longer does (the rest of a cut transfer, data sent after their
    // transfers timed out): read as they come, every later pair would join
    // halves of two different pairs.
    if (readsData && written == wzNoError) dataMayBeOutOfStep_ = transferStatus_.load() != wzNoError;
  }
}

bool DeviceInterface::ReadsData(const DeviceCommand& command) {
  return command.ReadsSweepData() || command.StartsStreaming() || command.Opcode() == kOpReadFlashPage;
}

bool DeviceInterface::TakeCommand() {
  std::unique_lock lock(mutex_);
  idle_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return queued_ > 0 || closing_.load(); });
  if (queued_ == 0) return false;
  idle_ = false;
  // A copy: once the slot is released the caller may refill it while this
  // command is still being answered.
  current_ = command_;
  return true;
}

void DeviceInterface::ReleaseSlot(int writeStatus) {
  {
    std::lock_guard lock(mutex_);
    queued_ = 0;
    lastWriteStatus_ = writeStatus;
  }
  changed_.notify_all();
}

bool DeviceInterface::CommandWaiting() const {
  std::lock_guard lock(mutex_);
  return queued_ > 0;
}

int DeviceInterface::SendCommand(const DeviceCommand& command) {
  int sent = 0;
  // libusb takes the OUT data through a non-const pointer but only reads it.
  const int result = libusb_bulk_transfer(handle_, kCommandEndpoint,
                                          const_cast<uint8_t*>(command.Bytes()),
                                          DeviceCommand::kBytes, &sent, kCommandTimeoutMs);
  if (result == LIBUSB_SUCCESS && sent == DeviceCommand::kBytes) return wzNoError;
  return result == LIBUSB_ERROR_NO_DEVICE || result == LIBUSB_SUCCESS ? wzDeviceConnectionErr : wzUSBTimeoutErr;
}

void DeviceInterface::Dispatch(const DeviceCommand& command) {
  // A tracking-generator sweep answers with its points' data as a sweep
  // does: left unread, its fetch would wait for rows that never come.
  if (command.ReadsSweepData()) {
    SweepRead(command);
  } else if (command.Opcode() == kOpReadFlashPage) {
    ReadFlashPage();
  } else if (command.StartsStreaming()) {
    Streaming();
  }
}

void DeviceInterface::SetStatus(int status) {
  int none = 0;
  transferStatus_.compare_exchange_strong(none, status);
}

}  // namespace wz
