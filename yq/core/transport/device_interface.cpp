#include "yq/core/transport/device_interface.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>

#include "yq/core/transport/usb_requests.h"
#include "yq/core/transport/command_list.h"
#include "instrument/transport/stream_alignment.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"

namespace yq {
namespace {

constexpr uint8_t kErased = 0xFF;

constexpr int kFlashReplyTimeoutMs = 2000;
// The unit needs this long after a read command before the pages are ready,
// after a page write before the next one, and for a block erase.
constexpr int kReadSettleMs = 100;
constexpr int kWriteSettleMs = 16;
constexpr int kEraseWaitMs = 2000;
// A unit that was told to restart drops off the bus and comes back with its
// other program within this time.
constexpr int kInterfaceRestartPauseMs = 3000;

CommandList OnePacket() {
  CommandList command;
  command.StartNewCommand();
  return command;
}

}  // namespace

DeviceInterface::DeviceInterface()
    : calImage_(kCalImageBytes, kErased), slots_(kCommandPacketBytes, kDataBufferBytes) {}

DeviceInterface::~DeviceInterface() { Disconnect(); }

void DeviceInterface::EraseCalImage() { std::fill(calImage_.begin(), calImage_.end(), kErased); }

bool DeviceInterface::AllocateResources(libusb_device_handle* handle) {
  return !connected_ && slots_.Attach(handle);
}

int DeviceInterface::ConnectBoot(libusb_device_handle* handle) {
  if (!AllocateResources(handle)) return yqDeviceNotFoundErr;
  connected_ = true;
  // A unit that stays busy is still taken: the maintenance functions report
  // their own failures.
  WaitForBoot(handle);
  return yqNoError;
}

void DeviceInterface::Disconnect() {
  slots_.Release();
  connected_ = false;
}

int DeviceInterface::PresetDevice() {
  if (!slots_.Attached() || !connected_) return 0;
  instrument::PresetUSBDevice(slots_.Handle());
  instrument::SystemSleep(kInterfaceRestartPauseMs);
  return 1;
}

bool DeviceInterface::AlignXfers() {
  CommandList fetchAux = OnePacket();
  fetchAux.AddFetchAux(1);
  // The reads are expected to time out until the stream is in step, and
  // SendCommands refuses to go on while the status is marked: each read's
  // outcome counts only for the alignment. A read that failed otherwise
  // leaves the stream's state unknown, which fails the alignment.
  return instrument::AlignTransferStream(
      [&] { return SendCommands(fetchAux); },
      [&] {
        const instrument::XferResult reply =
            FullDataXfer(0, instrument::stream_alignment::kReadBytes, instrument::stream_alignment::kReadTimeoutMs);
        ClearTransferStatus();
        return reply;
      },
      [&] { return slots_.DataEndStatus(0) != LIBUSB_TRANSFER_TIMED_OUT; });
}

bool DeviceInterface::SendCommands(const CommandList& cmd) {
  for (int i = 0; i < cmd.GetCommandCount(); ++i) {
    if (!FullCommandXfer(0, cmd.GetCommandBytes(i)).Good()) return false;
    // An earlier failure stands: the packets after it cannot be trusted to
    // have reached a unit that is answering.
    if (TransferStatus() < 0) return false;
  }
  return true;
}

int DeviceInterface::BeginCommandXfer(int slot, const uint8_t* packet) {
  return slots_.BeginCommand(slot, packet, kCommandTimeoutMs);
}

instrument::XferResult DeviceInterface::FinishCommandXfer(int slot) { return Marked(slots_.FinishCommand(slot)); }

instrument::XferResult DeviceInterface::FullCommandXfer(int slot, const uint8_t* packet) {
  BeginCommandXfer(slot, packet);
  return FinishCommandXfer(slot);
}

int DeviceInterface::BeginDataXfer(int slot, int length, int timeoutMs) {
  return slots_.BeginData(slot, length, timeoutMs);
}

instrument::XferResult DeviceInterface::FinishDataXfer(int slot) { return Marked(slots_.FinishData(slot)); }

instrument::XferResult DeviceInterface::FullDataXfer(int slot, int length, int timeoutMs) {
  BeginDataXfer(slot, length, timeoutMs);
  return FinishDataXfer(slot);
}

instrument::XferResult DeviceInterface::Marked(const instrument::XferResult& result) {
  // A short transfer counts as a failed one: its buffer ends in bytes the
  // unit never sent.
  if (!result.Good()) status_.store(yqConnectionLostErr, std::memory_order_relaxed);
  return result;
}

int DeviceInterface::BootToRun() {
  CommandList command = OnePacket();
  command.AddBootToRun();
  // The unit restarts as it takes the packet; whether its transfer completed
  // says nothing about the restart.
  SendCommands(command);
  return yqNoError;
}

bool DeviceInterface::ReadFlashBlock(uint16_t page, uint8_t* dst) {
  CommandList command = OnePacket();
  command.AddReadFlashPage(page);
  if (!SendCommands(command)) return false;
  instrument::SystemSleep(kReadSettleMs);
  const instrument::XferResult reply = FullDataXfer(0, kFlashReadBytes, kFlashReplyTimeoutMs);
  if (!reply.Good()) return false;
  std::memcpy(dst, reply.data, kFlashReadBytes);
  return true;
}

int DeviceInterface::ReadFlashPage(uint16_t page, uint8_t* dst) {
  return ReadFlashBlock(page, dst) ? TransferStatus() : yqConnectionLostErr;
}

int DeviceInterface::WriteFlashPage(uint16_t page, const uint8_t* src) {
  CommandList command = OnePacket();
  command.AddWriteFlashPage(page, src);
  SendCommands(command);
  // Programming takes the unit this long whether or not the packet arrived
  // whole; the next write must not overtake it.
  instrument::SystemSleep(kWriteSettleMs);
  return TransferStatus();
}

int DeviceInterface::EraseFlashPage(uint16_t page) {
  CommandList command = OnePacket();
  command.AddEraseFlashPage(page);
  if (SendCommands(command)) instrument::SystemSleep(kEraseWaitMs);
  return TransferStatus();
}

int DeviceInterface::SetFanSetPoint(float degreesC) {
  yq::SetFanSetPoint(slots_.Handle(), degreesC);
  return TransferStatus();
}

}  // namespace yq
