/*
 * Carries out the command packets the bus delivers against an in-memory flash and a network
 * identity, and queues the answers on the data endpoint. BulkOut takes the mutex, unpacks the
 * first word and passes it to Run, which leaves the longer work to the page, value and reply
 * helpers. The constructor fills the flash before Start reads the identity back from it, and a
 * restart goes through Start again. A value set with 0xF3 therefore lasts until the next restart
 * unless the flash records are rewritten too.
 */
#include "sim/zr/maintenance_port.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/common/command_words.h"
#include "sim/usb/bus.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/zr/usb_identity.h"
#include "sim/zr/usb_unit.h"

namespace sim::zr {
namespace {

constexpr const char* kMaintenancePortSource = "sim_zr_maintenance_port";

constexpr std::uint8_t kFpgaState = 0xEF;
constexpr std::uint8_t kFirmwareVersion = 0xFF;
constexpr std::uint8_t kRestart = 0xFA;
constexpr std::uint8_t kPortEraseSector = 0xFC;
constexpr std::uint8_t kErasePoll = 0xF9;
constexpr std::uint8_t kPortReadPages = 0xFD;
constexpr std::uint8_t kPagePart0 = 0xF0;
constexpr std::uint8_t kPagePart2 = 0xF2;
constexpr std::uint8_t kSetValue = 0xF3;
constexpr std::uint8_t kGetValue = 0xF4;

constexpr std::uint8_t kFpgaNotSettled = 1;
constexpr std::uint8_t kEraseBusy = 1;

// Bytes of a page that each of the three write packets carries, from byte 4 on.
constexpr std::size_t kPartBytes[3] = {384, 384, 256};
constexpr std::size_t kPayloadOffset = 4;

enum ValueIndex : std::uint16_t {
  kMacHigh = 6,
  kMacLow = 7,
  kFirstPort = 8,
  kSecondPort = 9,
  kAddress = 10,
};

// What erased NOR flash reads; it doubles as the answer for a value index the port does not know.
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint32_t kMacRecordTag = 1;
constexpr std::uint32_t kNetworkRecordTag = 1;

std::uint16_t NetworkedProductId(NetworkedModel model) { return model == NetworkedModel::kZR90C ? 11 : 9; }

// Counts in words, not bytes: word 3 is bytes 12 to 15 of the page.
std::uint32_t PageWord(const std::vector<std::uint8_t>& page, std::size_t word) {
  return LoadWord(page.data() + 4 * word);
}

}  // namespace

// The port is fully started before the bus gets it, because from then on any libusb thread may
// call in.
std::shared_ptr<MaintenancePort> MaintenancePort::Plug(MaintenancePortOptions options) {
  auto port = std::make_shared<MaintenancePort>(std::move(options));
  usb::Bus::Plug(port, port->Description());
  return port;
}

// The members are declared in the order model_, serial_, options_, so the first two read options
// before the move empties it. Moving options_ ahead of them in the class would break this.
MaintenancePort::MaintenancePort(MaintenancePortOptions options)
    : model_(options.model), serial_(options.serial), options_(std::move(options)) {
  ALWAYS_ASSERT(kMaintenancePortSource, serial_ >= 0 && serial_ <= 99999999);
  const Model family = model_ == NetworkedModel::kZR90C ? Model::kZR90B : Model::kZR80A;
  std::vector<std::uint8_t> image = options_.calibrationImage;
  // Only the fixture is built for the model family and serial number; an image given in the
  // options is loaded as it is, whatever serial number it holds.
  if (image.empty()) image = FixtureCalibrationImage(family, serial_);
  flash_.Load(kCalibrationFlashOffset, image);
  // Must come before Start, which takes the MAC, ports and address from these records.
  WriteFactoryRecords();
  Start();
}

// Reads only const members and so takes no lock. It must stay that way: the restart command calls
// it with mutex_ already held.
usb::DeviceDescription MaintenancePort::Description() const {
  char digits[16];
  // Padded to eight digits, so 42 becomes "00000042"; the range asserted in the constructor keeps
  // it from growing longer.
  std::snprintf(digits, sizeof digits, "%08d", serial_);
  usb::DeviceDescription d;
  d.vendorId = kVendorId;
  d.productId = NetworkedProductId(model_);
  d.bcdDevice = 0x0100;
  d.manufacturer = "Vantrel";
  d.product = model_ == NetworkedModel::kZR90C ? "ZR90C Service" : "ZR80C Service";
  d.serial = digits;
  d.bulkEndpoints = {kCommandEndpoint, kDataEndpoint};
  d.bulkPacketSize = 1024;
  return d;
}

void MaintenancePort::SetFaults(const MaintenancePortFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

NetworkIdentity MaintenancePort::Identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

MaintenancePortCounts MaintenancePort::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::vector<std::uint8_t> MaintenancePort::Flash(std::size_t firstPage, std::size_t count) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(count * SparseFlash::kPageBytes);
  flash_.Read(firstPage, bytes);
  return bytes;
}

void MaintenancePort::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) {
  // Packets for another endpoint or shorter than one word are dropped before they are counted.
  if (endpoint != kCommandEndpoint || bytes.size() < 4) return;
  std::lock_guard lock(mutex_);
  ++counts_.packets;
  const std::uint32_t word = LoadWord(bytes.data());
  if (Opcode(word) != kFx3Opcode) {
    ++counts_.unknownCommands;
    return;
  }
  Run(SubArgument(word), Argument(word), bytes);
}

void MaintenancePort::Run(std::uint8_t command, std::uint16_t argument,
                          std::span<const std::uint8_t> packet) {
  switch (command) {
    case kFpgaState: {
      // The count is compared before it grows: with fpgaSettlingQueries 2, the first two queries
      // answer 1 and the third gives the settled state. Start sets it back to zero.
      const bool settled = fpgaQueries_++ >= options_.fpgaSettlingQueries;
      ReplyWord(settled ? static_cast<std::uint32_t>(options_.fpgaState & 3) : kFpgaNotSettled);
      return;
    }
    case kFirmwareVersion:
      ReplyWord(options_.firmwareVersion);
      return;
    case kRestart:
      ++counts_.restarts;
      // The state is renewed before the port comes back on the bus, so the first command after the
      // restart already meets the values from flash.
      Start();
      usb::Bus::Reenumerate(*this, Description());
      return;
    case kPortEraseSector:
      // The flash changes at once; the time an erase takes exists only in the answers to the polls
      // that follow.
      flash_.EraseSector(argument);
      ++counts_.sectorsErased;
      erasePollsLeft_ = options_.erasePollsBusy;
      return;
    case kErasePoll: {
      // Judged before the countdown, so erasePollsBusy 2 gives busy, busy, done.
      const bool busy = faults_.eraseNeverEnds || erasePollsLeft_ > 0;
      if (erasePollsLeft_ > 0) --erasePollsLeft_;
      ReplyWord(busy ? kEraseBusy : 0);
      return;
    }
    case kPortReadPages: {
      if (faults_.failFlashReads && faults_.failFlashReads->Contains(argument)) {
        usb::Bus::InjectFault(*this, kDataEndpoint, usb::Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
        return;
      }
      std::vector<std::uint8_t> block(kReplyBytes);
      flash_.Read(argument, block);
      Reply(block);
      return;
    }
    case kSetValue:
      // A packet without a second word is ignored and not counted as unknown.
      if (packet.size() >= 8) SetValue(argument, LoadWord(packet.data() + 4));
      return;
    case kGetValue:
      ReplyWord(Value(argument));
      return;
    default:
      // The range check keeps the part number within 0 to 2, the bounds of kPartBytes.
      if (command >= kPagePart0 && command <= kPagePart2) {
        ReceivePagePart(command - kPagePart0, argument, packet);
        return;
      }
      ++counts_.unknownCommands;
      return;
  }
}

void MaintenancePort::ReceivePagePart(int part, std::uint16_t page, std::span<const std::uint8_t> packet) {
  // A part out of order or for another page drops what was gathered: the
  // unit programs only pages that arrived whole.
  if (part == 0) {
    // Part 0 starts a page afresh even when an earlier page is still incomplete.
    pendingPage_ = page;
    pendingParts_ = 0;
  }
  // After part 0, a part 2 finds pendingParts_ at 1 and is refused, and a part 1 sent after that
  // is refused too, so the sender has to begin again with part 0. Part 2 needs at least 4 + 256 =
  // 260 bytes.
  if (part != pendingParts_ || page != pendingPage_ ||
      packet.size() < kPayloadOffset + kPartBytes[part]) {
    pendingParts_ = 0;
    ++counts_.unknownCommands;
    return;
  }
  // The parts land at offsets 0, 384 and 768.
  std::size_t offset = 0;
  for (int p = 0; p < part; ++p) offset += kPartBytes[p];
  std::copy_n(packet.begin() + kPayloadOffset, kPartBytes[part], pendingBytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (++pendingParts_ < 3) return;
  // Reset so that a repeated part 2 cannot program the page again.
  pendingParts_ = 0;
  flash_.Program(page, std::span<const std::uint8_t, SparseFlash::kPageBytes>(pendingBytes_.data(), SparseFlash::kPageBytes));
  ++counts_.pagesProgrammed;
}

void MaintenancePort::SetValue(std::uint16_t index, std::uint32_t value) {
  switch (index) {
    // Each half replaces its own bits and keeps the other's, so the two may arrive in either
    // order; bits 31 to 16 of the high word are dropped.
    case kMacHigh: identity_.mac = (identity_.mac & 0xFFFFFFFFull) | (std::uint64_t{value & 0xFFFF} << 32); break;
    case kMacLow: identity_.mac = (identity_.mac & 0xFFFF00000000ull) | value; break;
    case kFirstPort: identity_.ports[0] = value; break;
    case kSecondPort: identity_.ports[1] = value; break;
    case kAddress: identity_.ip = value; break;
    default: ++counts_.unknownCommands; break;
  }
}

std::uint32_t MaintenancePort::Value(std::uint16_t index) const {
  switch (index) {
    case kMacHigh: return static_cast<std::uint32_t>(identity_.mac >> 32);
    case kMacLow: return static_cast<std::uint32_t>(identity_.mac);
    case kFirstPort: return identity_.ports[0];
    case kSecondPort: return identity_.ports[1];
    case kAddress: return identity_.ip;
    default: return kErasedWord;
  }
}

void MaintenancePort::Reply(std::span<const std::uint8_t> bytes) {
  usb::Bus::QueueIn(*this, kDataEndpoint, bytes);
}

void MaintenancePort::ReplyWord(std::uint32_t word) {
  // Zero-filled, so everything after the first word reads 0.
  std::vector<std::uint8_t> block(kReplyBytes);
  StoreWord(block.data(), word);
  Reply(block);
}

// Puts the volatile state back to its power-on values. Flash contents, faults and counts are left
// alone and so outlast a restart.
void MaintenancePort::Start() {
  fpgaQueries_ = 0;
  erasePollsLeft_ = 0;
  pendingParts_ = 0;
  identity_ = options_.factoryIdentity;
  std::vector<std::uint8_t> record(SparseFlash::kPageBytes);
  flash_.Read(kMacRecordPage, record);
  // The MAC is taken as a whole on its tag, while the network fields below are judged one by one.
  // A port or address of all ones therefore cannot be stored: it reads as erased.
  if (PageWord(record, 0) == kMacRecordTag) {
    identity_.mac = std::uint64_t{PageWord(record, 1) & 0xFFFF} << 32 | PageWord(record, 2);
  }
  flash_.Read(kNetworkRecordPage, record);
  for (int p = 0; p < 2; ++p) {
    if (PageWord(record, 1 + static_cast<std::size_t>(p)) != kErasedWord) {
      identity_.ports[p] = PageWord(record, 1 + static_cast<std::size_t>(p));
    }
  }
  if (PageWord(record, 3) != kErasedWord) identity_.ip = PageWord(record, 3);
}

void MaintenancePort::WriteFactoryRecords() {
  const NetworkIdentity& id = options_.factoryIdentity;
  // Bytes outside the fields stay 0xFF as in erased flash, so later programming can still clear
  // bits there.
  std::vector<std::uint8_t> mac(SparseFlash::kPageBytes, 0xFF);
  StoreWord(mac.data(), kMacRecordTag);
  StoreWord(mac.data() + 4, static_cast<std::uint32_t>(id.mac >> 32));
  StoreWord(mac.data() + 8, static_cast<std::uint32_t>(id.mac));
  flash_.Load(std::size_t{kMacRecordPage} * SparseFlash::kPageBytes, mac);

  std::vector<std::uint8_t> network(SparseFlash::kPageBytes, 0xFF);
  StoreWord(network.data(), kNetworkRecordTag);
  StoreWord(network.data() + 4, id.ports[0]);
  StoreWord(network.data() + 8, id.ports[1]);
  StoreWord(network.data() + 12, id.ip);
  flash_.Load(std::size_t{kNetworkRecordPage} * SparseFlash::kPageBytes, network);
}

}  // namespace sim::zr
