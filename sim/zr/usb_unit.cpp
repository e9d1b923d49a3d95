#include "sim/zr/usb_unit.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/common/command_words.h"
#include "sim/usb/bus.h"
#include "sim/zr/calibration_fixture.h"

namespace sim::zr {
namespace {

constexpr const char* kUsbUnitSource = "sim_zr_usb_unit";

// The FX3 hands the host its data in DMA buffers of this size.
constexpr std::size_t kCommitBytes = 32768;

std::size_t UsbCalibrationImageBytes(Model model) { return IsZR90(model) ? 8u << 20 : 4u << 20; }

// A packet that starts with an FX3 flash or version command (read, erase,
// erase poll, program, version).
bool IsFlashCommand(std::span<const std::uint8_t> packet) {
  if (packet.size() < 4) return false;
  const std::uint32_t word = LoadWord(packet.data());
  if (Opcode(word) != kFx3Opcode) return false;
  switch (SubArgument(word)) {
    case 0xF9:
    case 0xFC:
    case 0xFD:
    case 0xFE:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

}  // namespace

UsbUnit::UsbUnit(UnitOptions options)
    : UsbProgramUnit(options.program),
      model_(options.model),
      serial_(options.serial),
      boot_(options.bootVersion, flash_),
      instrument_({IsZR90(options.model), options.firmware, options.sensors}) {
  if (options.calibrationImage.empty()) {
    options.calibrationImage = FixtureCalibrationImage(model_, serial_);
  }
  ALWAYS_ASSERT(kUsbUnitSource, options.calibrationImage.size() == UsbCalibrationImageBytes(model_));
  flash_.Load(kCalibrationFlashOffset, options.calibrationImage);
  uncommitted_.reserve(2 * kCommitBytes);
}

void UsbUnit::SetBootFaults(const BootFaults& faults) {
  std::lock_guard lock(mutex_);
  boot_.SetFaults(faults);
}

int UsbUnit::Control(const usb::ControlSetup& setup, std::span<std::uint8_t>) {
  const bool preset = setup.requestType == kPresetRequestType && setup.request == kPresetRequest &&
                      setup.value == 0 && setup.index == 0 && setup.length == 0;
  if (!preset) return LIBUSB_ERROR_PIPE;
  std::lock_guard lock(mutex_);
  Restart(Program::kBoot);
  return 0;
}

void UsbUnit::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) {
  if (endpoint != kCommandEndpoint) return;
  std::lock_guard lock(mutex_);
  if (program_ == Program::kBoot) {
    RunBootProgram(bytes);
  } else {
    RunRunProgram(bytes);
  }
}

void UsbUnit::BulkInPending(std::uint8_t endpoint, int) {
  std::lock_guard lock(mutex_);
  if (endpoint != kDataEndpoint || program_ != Program::kBoot || !fpgaLoadPending_) return;
  // The answer must reach the waiting poll before the unit leaves the bus: the
  // transfer it completes is then no longer the device's to end.
  fpgaLoadPending_ = false;
  Queue(boot_.FpgaLoadAnswer());
  if (boot_.FpgaComesUp()) Restart(Program::kRun);
}

void UsbUnit::RunBootProgram(std::span<const std::uint8_t> packet) {
  const BootResult result = boot_.Execute(packet);
  for (const BootReply& reply : result.replies) Queue(reply);
  if (result.fpgaLoadStarted) fpgaLoadPending_ = true;
  if (result.runProgramStarted) Restart(Program::kRun);
}

void UsbUnit::RunRunProgram(std::span<const std::uint8_t> packet) {
  if (IsFlashCommand(packet)) {
    // The FX3 serves flash pages and its version in either program.
    for (const BootReply& reply : boot_.Execute(packet).replies) Queue(reply);
    return;
  }
  instrument_.Execute(packet, uncommitted_);
  std::size_t committed = 0;
  for (; uncommitted_.size() - committed >= kCommitBytes; committed += kCommitBytes) {
    usb::Bus::QueueIn(*this, kDataEndpoint, std::span(uncommitted_).subspan(committed, kCommitBytes));
  }
  uncommitted_.erase(uncommitted_.begin(), uncommitted_.begin() + static_cast<std::ptrdiff_t>(committed));
  committedBytes_.fetch_add(committed);
}

void UsbUnit::Queue(const BootReply& reply) {
  if (reply.failed) {
    // The FX3 stalls the transfer that asks for data it could not read.
    usb::Bus::InjectFault(*this, kDataEndpoint, usb::Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
  } else {
    usb::Bus::QueueIn(*this, kDataEndpoint, reply.bytes);
  }
}

usb::DeviceDescription UsbUnit::Identity(Program program) const { return Describe(model_, program, serial_); }

void UsbUnit::Restart(Program program) {
  program_ = program;
  fpgaLoadPending_ = false;
  uncommitted_.clear();
  instrument_.Restart();
  usb::Bus::Reenumerate(*this, Identity(program_));
}

}  // namespace sim::zr
