#pragma once

// The USB maintenance port of a simulated networked unit (ZR80C, ZR90C):
// product ID 9 or 11 on the simulated bus, through which service tools set the
// unit's network identity, read its firmware version and FPGA state, and
// rewrite its flash. The port takes 512-byte packets on the command endpoint;
// only the first word (and for 0xF3 the second) carries the command, an FX3
// command with opcode 0xFF, the sub-command in bits 23-16 and the argument
// (page or value index) in bits 15-0. The commands that answer do so with one
// 32 KiB block:
//   0xEF         FPGA state in the low two bits of byte 0 (1: not settled)
//   0xFF         firmware version, word 0
//   0xFA         restart: the port leaves the bus and comes back at once
//   0xFC page    erase the 256-page sector holding page
//   0xF9 page    erase poll: bit 0 of byte 0 set while erasing
//   0xFD page    the 32 pages from page on
//   0xF0/F1/F2 page  bytes 0-383, 384-767 and 768-1023 of one page from byte
//                4 of three packets in that order; the page is programmed
//                (NOR: bits only clear) when the third arrives
//   0xF3 index   set network value `index` to the second word
//   0xF4 index   network value `index` in word 0
// Network values: 6 MAC bits 47-32, 7 MAC bits 31-0, 8 and 9 the two ports,
// 10 the IPv4 address (first octet in bits 31-24). The port works with the
// values in use; at start (plug-in and every restart) it takes them from the
// flash records, the MAC record at page 49152 (word 0 = 1, words 1 and 2 the
// MAC) and the network record at page 49408 (words 1 and 2 the ports, word 3
// the address), each field that reads erased falling back to the factory's.
// The factory writes both records and the calibration image (from page 1024,
// serial number in its first word) when the unit is made.
//
// Threading: the bus calls the port from any libusb thread; one mutex guards
// its state. It runs no thread of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/sparse_flash.h"
#include "sim/usb/device_model.h"
#include "sim/zr/boot_program.h"

namespace sim::zr {

enum class NetworkedModel {
  kZR80C,
  kZR90C,
};

// What the unit uses on its network link.
struct NetworkIdentity {
  std::uint64_t mac = 0x001A2B000001;
  std::uint32_t ports[2] = {5000, 5000};  // values 8 and 9
  std::uint32_t ip = 0xC0A8000A;          // 192.168.0.10
};

struct MaintenancePortOptions {
  NetworkedModel model = NetworkedModel::kZR80C;
  int serial = 20000001;  // 0 .. 99999999
  // The calibration image in flash; empty: the fixture image of the model.
  std::vector<std::uint8_t> calibrationImage;
  NetworkIdentity factoryIdentity;
  std::uint32_t firmwareVersion = 0x00070705;
  // The state the FPGA settles in after each start (low two bits), and how many
  // state queries answer 1 ("not settled") before it does.
  int fpgaState = 0;
  int fpgaSettlingQueries = 0;
  // Erase polls that find each erase still running.
  int erasePollsBusy = 0;
};

struct MaintenancePortFaults {
  bool eraseNeverEnds = false;
  // Reads starting in these pages stall instead of answering.
  std::optional<PageRange> failFlashReads;
};

// Counts since the port was made, for tests that check what reached the unit.
struct MaintenancePortCounts {
  int packets = 0;
  int pagesProgrammed = 0;
  int sectorsErased = 0;
  int restarts = 0;
  int unknownCommands = 0;
};

class MaintenancePort final : public usb::DeviceModel {
 public:
  static constexpr std::size_t kPacketBytes = 512;
  static constexpr std::size_t kReplyBytes = 32768;
  static constexpr std::uint16_t kMacRecordPage = 49152;
  static constexpr std::uint16_t kNetworkRecordPage = 49408;

  // Makes a port and plugs it into the bus.
  static std::shared_ptr<MaintenancePort> Plug(MaintenancePortOptions options);

  explicit MaintenancePort(MaintenancePortOptions options);

  usb::DeviceDescription Description() const;

  void SetFaults(const MaintenancePortFaults& faults);
  NetworkIdentity Identity() const;
  MaintenancePortCounts Counts() const;
  // `count` pages of flash from `firstPage` on.
  std::vector<std::uint8_t> Flash(std::size_t firstPage, std::size_t count) const;

  void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override;

 private:
  // Callers hold mutex_.
  void Run(std::uint8_t command, std::uint16_t argument, std::span<const std::uint8_t> packet);
  void ReceivePagePart(int part, std::uint16_t page, std::span<const std::uint8_t> payload);
  void SetValue(std::uint16_t index, std::uint32_t value);
  std::uint32_t Value(std::uint16_t index) const;
  void Reply(std::span<const std::uint8_t> bytes);
  void ReplyWord(std::uint32_t word);
  void Start();
  void WriteFactoryRecords();

  const NetworkedModel model_;
  const int serial_;
  const MaintenancePortOptions options_;

  mutable std::mutex mutex_;
  SparseFlash flash_;
  MaintenancePortFaults faults_;
  MaintenancePortCounts counts_;
  NetworkIdentity identity_;
  int fpgaQueries_ = 0;
  int erasePollsLeft_ = 0;
  // The page being received in three parts, and how many arrived.
  std::uint16_t pendingPage_ = 0;
  int pendingParts_ = 0;
  std::vector<std::uint8_t> pendingBytes_ = std::vector<std::uint8_t>(SparseFlash::kPageBytes);
};

}  // namespace sim::zr
