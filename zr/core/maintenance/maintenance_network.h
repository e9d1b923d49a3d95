#pragma once

// The USB maintenance port of a networked unit (ZR80C product ID 9, ZR90C 11)
// and the table of 16 open ports behind the zrConfigNet exports. The port
// speaks raw FX3 commands in 512-byte packets on slot 0 of a DeviceInterfaceUSB:
// every byte 0 but the first word (0xFF, the command in bits 23-16, its
// argument in bits 15-0) and, for a value write, the second. Commands that
// answer do so with one 32 KiB block, taken with a 2000 ms time-out.
//
// Statuses are ZrStatus values. A step fails when the transport's transfer
// status is not 0 after it; that status (-6, sticky for the life of the port)
// is returned and the operation stops, earlier flash changes staying.
//
// Threading: every call runs on the caller's thread and blocks on the unit.
// Opening and closing entries is guarded by the table's mutex; calls on one
// handle must not overlap (nor with its close).

#include <cstdint>
#include <memory>

#include "instrument/flash/flash_image_writer.h"
#include "zr/core/zr_api.h"

struct libusb_device_handle;

namespace zr {

class DeviceInterfaceUSB;

class NetworkMaintenancePort final : public instrument::FlashPageAccess {
 public:
  static constexpr int kPacketBytes = 512;
  static constexpr int kReplyBytes = 32768;

  // Command codes (bits 23-16 of the first word).
  enum class Command : uint8_t {
    kFPGAState = 0xEF,
    kWritePagePart0 = 0xF0,  // page bytes 0-383
    kWritePagePart1 = 0xF1,  // 384-767
    kWritePagePart2 = 0xF2,  // 768-1023; the unit programs the page
    kSetValue = 0xF3,
    kGetValue = 0xF4,
    kErasePoll = 0xF9,
    kPreset = 0xFA,
    kEraseBlock = 0xFC,
    kReadPages = 0xFD,
    kFirmwareVersion = 0xFF,
  };

  // Network value indices of kSetValue and kGetValue.
  enum class Value : uint16_t {
    kMACHigh = 6,  // MAC bits 47-32
    kMACLow = 7,   // MAC bits 31-0
    kFirstPort = 8,
    kSecondPort = 9,
    kIPAddress = 10,
  };

  explicit NetworkMaintenancePort(std::unique_ptr<DeviceInterfaceUSB> transport);
  ~NetworkMaintenancePort() override;  // disconnects

  ZrDeviceType DeviceType() const;  // zrDeviceTypeZR80C or zrDeviceTypeZR90C

  // One command packet.
  ZrStatus Send(Command command, uint16_t argument, uint32_t second = 0);
  // A command packet and its 32 KiB answer; on success `reply` points at it
  // until the next exchange.
  ZrStatus Exchange(Command command, uint16_t argument, const uint8_t*& reply);
  // The first word of the answer, written only on success.
  ZrStatus QueryWord(Command command, uint16_t argument, uint32_t& word);

  // Polls the FPGA state every 100 ms until it has settled, at most 300 times
  // (30 s): state is then its low two bits, or 1 when it never settled (still
  // 0: the port is usable). A failed poll returns its status.
  ZrStatus WaitForFPGAStatus(int& state);

  // Pages are 0..65535; the callers check.
  // Erases the 256-page block holding `page`, then polls every 200 ms, at most
  // 50 times, until the unit reports it done. An erase still running after the
  // last poll leaves the block in an unknown state and gives -6, as a failed
  // transfer does.
  ZrStatus EraseBlock(uint32_t page);
  // Programs one 1024-byte page in three packets (no erase).
  ZrStatus WriteFlashPage(uint32_t page, const uint8_t* data);
  // Pages page .. page + 31 into 32768 bytes of dst; dst untouched on failure.
  ZrStatus ReadFlashBlock(uint32_t page, uint8_t* dst);

  ZrStatus SetValue(Value index, uint32_t value);
  ZrStatus GetValue(Value index, uint32_t& value);

  // FlashPageAccess, for the image writer.
  int WritePage(uint32_t page, const uint8_t* data) override;
  int ReadBlock(uint32_t page, uint8_t* dst) override;

 private:
  ZrStatus Status() const;

  std::unique_ptr<DeviceInterfaceUSB> transport_;
};

constexpr int kNetworkMaintenancePorts = 16;

// Connects a maintenance transport to `device` (taking the handle over) and
// waits for its FPGA to settle, then stores it in the first empty entry.
// -51 when every entry is used; -2 when the port cannot be taken (open in this
// process already, or its interface is claimed elsewhere); a failed FPGA poll's
// status. On every failure the handle is closed and nothing is stored.
ZrStatus OpenNetworkMaintenance(libusb_device_handle* device, int& handle);

// The open port of `handle`, or null for a handle outside 0..15 or an empty entry.
NetworkMaintenancePort* NetworkMaintenancePortAt(int handle);
// The FPGA state read when the port was opened.
int NetworkMaintenanceFPGAStatusAt(int handle);

// Destroys the port (which disconnects) and empties its entry.
void CloseNetworkMaintenance(int handle);

}  // namespace zr
