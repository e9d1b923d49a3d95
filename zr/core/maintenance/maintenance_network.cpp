/*
 * Drives a networked unit's flash, FPGA state and stored values with fixed-size command packets,
 * and keeps the opened ports in a process-wide table indexed by handle. Send builds and sends one
 * packet; Exchange adds the wait for the answer, and the queries, polls and block reads build on
 * it. Opening connects and polls the unit without holding the table's lock and only then claims an
 * entry, so a slow unit does not hold up calls on other handles.
 */
#include "zr/core/maintenance/maintenance_network.h"

#include <array>
#include <cstring>
#include <mutex>

#include "zr/core/transport/device_interface_usb.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"
#include "instrument/transport/usb_device.h"

namespace zr {

namespace {

constexpr int kReplyTimeoutMs = 2000;
constexpr uint32_t kFx3Opcode = 0xFF;

constexpr int kFPGAPolls = 300;
constexpr int kFPGAPollIntervalMs = 100;
constexpr int kFPGANotSettled = 1;
constexpr uint8_t kFPGAStateMask = 0x03;

// The pauses add up to 10 s at most; the time of the exchanges comes on top.
constexpr int kErasePolls = 50;
constexpr int kErasePollIntervalMs = 200;
constexpr uint8_t kEraseBusyBit = 0x01;

// Bytes of a page that each write packet carries after its command word.
constexpr int kPartBytes[3] = {384, 384, 256};
// The payload follows the 4-byte command word. With the largest part a packet uses 388 of its 512
// bytes, and the rest stays zero.
constexpr int kPayloadOffset = 4;

using Packet = std::array<uint8_t, NetworkMaintenancePort::kPacketBytes>;

Packet CommandPacket(NetworkMaintenancePort::Command command, uint16_t argument) {
  Packet packet{};
  // Erasing at page 16384 (0x4000) gives the word 0xFFFC4000, sent as the bytes 00 40 FC FF.
  instrument::StoreLE32(packet.data(), kFx3Opcode << 24 | static_cast<uint32_t>(command) << 16 | argument);
  return packet;
}

struct PortTable {
  std::mutex mutex;
  std::unique_ptr<NetworkMaintenancePort> ports[kNetworkMaintenancePorts];  // guarded by mutex
  // Set at open and not reset by a close, so an entry describes a port only while it is in use.
  int fpgaStatus[kNetworkMaintenancePorts] = {};                            // guarded by mutex
};

// Never destroyed: a port still open when the process exits stays open until
// it ends, whatever thread exits and whatever call another thread is still
// making on it.
PortTable& Table() {
  static PortTable* const table = new PortTable;
  return *table;
}

bool InRange(int handle) { return handle >= 0 && handle < kNetworkMaintenancePorts; }

}  // namespace

NetworkMaintenancePort::NetworkMaintenancePort(std::unique_ptr<DeviceInterfaceUSB> transport)
    : transport_(std::move(transport)) {}

// Defined here, where DeviceInterfaceUSB is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
NetworkMaintenancePort::~NetworkMaintenancePort() = default;

ZrDeviceType NetworkMaintenancePort::DeviceType() const { return transport_->GetDeviceType(); }

ZrStatus NetworkMaintenancePort::Status() const { return transport_->TransferStatus(); }

// Success is read from the transport's status after the transfer. As a failure there is sticky,
// later calls on the same port fail too, and only a newly opened port starts afresh.
ZrStatus NetworkMaintenancePort::Send(Command command, uint16_t argument, uint32_t second) {
  Packet packet = CommandPacket(command, argument);
  instrument::StoreLE32(packet.data() + 4, second);
  transport_->FullCommandXfer(0, packet.data());
  return Status();
}

ZrStatus NetworkMaintenancePort::Exchange(Command command, uint16_t argument, const uint8_t*& reply) {
  const ZrStatus sent = Send(command, argument);
  if (sent != zrNoError) return sent;
  const instrument::XferResult result = transport_->FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
  if (!result.Good()) return zrConnectionLostErr;
  reply = result.data;
  return Status();
}

ZrStatus NetworkMaintenancePort::QueryWord(Command command, uint16_t argument, uint32_t& word) {
  const uint8_t* reply = nullptr;
  const ZrStatus status = Exchange(command, argument, reply);
  if (status == zrNoError) word = instrument::LoadLE32(reply);
  return status;
}

ZrStatus NetworkMaintenancePort::WaitForFPGAStatus(int& state) {
  // Preset so that running out of polls returns zrNoError with state 1; callers must look at
  // `state` as well as the status.
  state = kFPGANotSettled;
  for (int poll = 0; poll < kFPGAPolls; ++poll) {
    const uint8_t* reply = nullptr;
    const ZrStatus status = Exchange(Command::kFPGAState, 0, reply);
    if (status != zrNoError) return status;
    // A reply byte of 0x06 gives state 2 and ends the wait, while 0x05 gives 1 and polls on.
    const int reported = reply[0] & kFPGAStateMask;
    if (reported != kFPGANotSettled) {
      state = reported;
      return zrNoError;
    }
    instrument::SystemSleep(kFPGAPollIntervalMs);
  }
  return zrNoError;
}

ZrStatus NetworkMaintenancePort::EraseBlock(uint32_t page) {
  // Narrowing drops the high bits: page 65536 would become page 0 and erase the first block, so
  // the range has to be checked before the call.
  const auto argument = static_cast<uint16_t>(page);
  const ZrStatus sent = Send(Command::kEraseBlock, argument);
  if (sent != zrNoError) return sent;
  for (int poll = 0; poll < kErasePolls; ++poll) {
    const uint8_t* reply = nullptr;
    const ZrStatus status = Exchange(Command::kErasePoll, argument, reply);
    if (status != zrNoError) return status;
    if ((reply[0] & kEraseBusyBit) == 0) return zrNoError;
    instrument::SystemSleep(kErasePollIntervalMs);
  }
  return zrConnectionLostErr;
}

ZrStatus NetworkMaintenancePort::WriteFlashPage(uint32_t page, const uint8_t* data) {
  static constexpr Command kParts[3] = {Command::kWritePagePart0, Command::kWritePagePart1,
                                        Command::kWritePagePart2};
  int offset = 0;
  for (int part = 0; part < 3; ++part) {
    // The parts start at page bytes 0, 384 and 768 and must go in this order, since the third
    // packet makes the unit program the page. A failure on an earlier part returns before that
    // packet is sent.
    Packet packet = CommandPacket(kParts[part], static_cast<uint16_t>(page));
    std::memcpy(packet.data() + kPayloadOffset, data + offset, static_cast<size_t>(kPartBytes[part]));
    offset += kPartBytes[part];
    transport_->FullCommandXfer(0, packet.data());
    if (Status() != zrNoError) return Status();
  }
  return zrNoError;
}

ZrStatus NetworkMaintenancePort::ReadFlashBlock(uint32_t page, uint8_t* dst) {
  const uint8_t* reply = nullptr;
  const ZrStatus status = Exchange(Command::kReadPages, static_cast<uint16_t>(page), reply);
  // Copied at once because the next exchange invalidates `reply`; dst needs room for 32 pages of
  // 1024 bytes.
  if (status == zrNoError) std::memcpy(dst, reply, kReplyBytes);
  return status;
}

ZrStatus NetworkMaintenancePort::SetValue(Value index, uint32_t value) {
  return Send(Command::kSetValue, static_cast<uint16_t>(index), value);
}

ZrStatus NetworkMaintenancePort::GetValue(Value index, uint32_t& value) {
  return QueryWord(Command::kGetValue, static_cast<uint16_t>(index), value);
}

int NetworkMaintenancePort::WritePage(uint32_t page, const uint8_t* data) {
  return WriteFlashPage(page, data);
}

int NetworkMaintenancePort::ReadBlock(uint32_t page, uint8_t* dst) { return ReadFlashBlock(page, dst); }

ZrStatus OpenNetworkMaintenance(libusb_device_handle* device, int& handle) {
  PortTable& table = Table();
  const auto firstFreeEntry = [&table] {
    int entry = 0;
    while (entry < kNetworkMaintenancePorts && table.ports[entry] != nullptr) ++entry;
    return entry;
  };
  {
    std::lock_guard lock(table.mutex);
    // A full table is refused before the unit is touched. No transport owns the handle yet, so
    // this path has to close it itself.
    if (firstFreeEntry() == kNetworkMaintenancePorts) {
      instrument::CloseUSBDevice(device);
      return zrMaxDevicesConnectedErr;
    }
  }

  // Connected and settled outside the lock: the FPGA may take 30 s.
  auto transport = std::make_unique<DeviceInterfaceUSB>(NetworkMaintenancePort::kPacketBytes);
  if (!transport->ConnectSimple(device)) {
    instrument::CloseUSBDevice(device);
    return zrDeviceNotFoundErr;
  }
  // From here the transport owns the handle and closes it when destroyed.
  auto port = std::make_unique<NetworkMaintenancePort>(std::move(transport));
  int state = kFPGANotSettled;
  const ZrStatus settled = port->WaitForFPGAStatus(state);
  // On this return `port` is destroyed, and its transport closes the handle. State 1 is not a
  // failure: such a port is still stored.
  if (settled != zrNoError) return settled;

  std::lock_guard lock(table.mutex);
  // Searched again because the lock was released in between, and the entry found free before may
  // be taken by now. If the table is full, the lock, declared after `port`, is released before the
  // port is destroyed.
  const int entry = firstFreeEntry();
  // Another thread took the last entry meanwhile.
  if (entry == kNetworkMaintenancePorts) return zrMaxDevicesConnectedErr;
  table.ports[entry] = std::move(port);
  table.fpgaStatus[entry] = state;
  handle = entry;
  return zrNoError;
}

NetworkMaintenancePort* NetworkMaintenancePortAt(int handle) {
  if (!InRange(handle)) return nullptr;
  PortTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.ports[handle].get();
}

int NetworkMaintenanceFPGAStatusAt(int handle) {
  PortTable& table = Table();
  std::lock_guard lock(table.mutex);
  // A handle out of range answers the same 1 as an FPGA that never settled, so the result alone
  // does not tell them apart.
  return InRange(handle) ? table.fpgaStatus[handle] : kFPGANotSettled;
}

void CloseNetworkMaintenance(int handle) {
  if (!InRange(handle)) return;
  // Destroyed (disconnected) outside the lock: releasing the unit may block on the bus.
  std::unique_ptr<NetworkMaintenancePort> port;
  PortTable& table = Table();
  // Declared after `port` and therefore destroyed first, so the mutex is free when the port
  // disconnects. An empty entry only moves a null pointer.
  std::lock_guard lock(table.mutex);
  port = std::move(table.ports[handle]);
}

}  // namespace zr
