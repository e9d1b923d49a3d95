/*
 * Turns the bus's control and bulk calls into actions of the simulated unit and sends the
 * resulting data back. Control requests go to the chip loader or the vendor requests, depending on
 * program_; a bulk packet goes to RunPacket, which hands its words to the flash commands or the
 * instrument model. Instrument output gathers in uncommitted_ until Commit cuts 32 KiB units from
 * it, which Send passes to the pacer and so to the bus. Restart is the one way from program to
 * program: it discards what the old one left and enumerates the unit anew.
 */
#include "sim/yq/usb_unit.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/common/command_words.h"
#include "sim/usb/bus.h"
#include "sim/yq/calibration_fixture.h"

namespace sim::yq {
namespace {

constexpr const char* kUsbUnitSource = "sim_yq_usb_unit";

// The FX3 hands the host its data in DMA buffers of this size.
constexpr std::size_t kCommitBytes = 32768;
// Entries of uncommittedTicks_ that make up one unit: four, with 8192 bytes to an entry.
constexpr std::size_t kBlocksPerCommit = kCommitBytes / kPacketBytes;

bool IsRequest(const usb::ControlSetup& setup, std::uint8_t type, std::uint8_t request,
               std::uint16_t length) {
  return setup.requestType == type && setup.request == request && setup.value == 0 &&
         setup.index == 0 && setup.length == length;
}

std::chrono::steady_clock::duration TicksToDuration(std::uint64_t ticks) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(ticks) / kTickHz));
}

}  // namespace

// The image default below changes just this by-value copy of the options. busyPolls_ starts at the
// full count, so a newly plugged unit reports busy as it does after a Restart.
UsbUnit::UsbUnit(UnitOptions options)
    : UsbProgramUnit(options.program),
      serial_(options.serial),
      startupPolls_(options.startupPolls),
      flashCommands_(flash_),
      busyPolls_(options.startupPolls),
      instrument_(options.firmware, options.sensors),
      pacer_([this](std::span<const std::uint8_t> bytes) {
        usb::Bus::QueueIn(*this, kDataEndpoint, bytes);
      }) {
  if (options.calibrationImage.empty()) options.calibrationImage = FixtureCalibrationImage();
  ALWAYS_ASSERT(kUsbUnitSource, options.calibrationImage.size() <= kCalibrationImageBytes);
  flash_.Load(kCalibrationFlashOffset, options.calibrationImage);
  pacer_.SetPaced(options.paced);
  uncommitted_.reserve(2 * kCommitBytes);
}

void UsbUnit::SetBootFaults(const BootFaults& faults) {
  std::lock_guard lock(mutex_);
  bootFaults_ = faults;
}

void UsbUnit::SetLoaderFaults(const LoaderFaults& faults) {
  std::lock_guard lock(mutex_);
  chipLoader_.SetFaults(faults);
}

std::vector<std::uint8_t> UsbUnit::LoaderRam(std::uint32_t address, std::size_t count) const {
  std::lock_guard lock(mutex_);
  return chipLoader_.Ram(address, count);
}

int UsbUnit::LoaderWrites() const {
  std::lock_guard lock(mutex_);
  return chipLoader_.Writes();
}

std::optional<std::uint32_t> UsbUnit::LoaderStartedAt() const {
  std::lock_guard lock(mutex_);
  return chipLoader_.StartedAt();
}

void UsbUnit::SetFlashFaults(const FlashFaults& faults) {
  std::lock_guard lock(mutex_);
  flashCommands_.SetFaults(faults);
}

void UsbUnit::SetPaced(bool paced, int slowdown) { pacer_.SetPaced(paced, slowdown); }

bool UsbUnit::RecordAnswers() {
  std::lock_guard lock(mutex_);
  if (program_ != Program::kRun || !uncommitted_.empty()) return false;
  replay_.StartRecording();
  return true;
}

// Succeeds only while a recording is under way, so RecordAnswers has to come first.
bool UsbUnit::ReplayAnswers() {
  std::lock_guard lock(mutex_);
  if (replay_.CurrentMode() != AnswerReplay::Mode::kRecording || !uncommitted_.empty()) return false;
  return replay_.StartReplay();
}

RequestCounts UsbUnit::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

FlashCounts UsbUnit::FlashActivity() const {
  std::lock_guard lock(mutex_);
  return flashCommands_.Counts();
}

std::int16_t UsbUnit::FanSetPointRequested() const {
  std::lock_guard lock(mutex_);
  return fanRequested_;
}

std::vector<std::uint8_t> UsbUnit::FlashPages(std::size_t firstPage, std::size_t count) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(count * sim::SparseFlash::kPageBytes);
  flash_.Read(firstPage, bytes);
  return bytes;
}

// Returns the number of bytes transferred or a libusb error code; LIBUSB_ERROR_PIPE is how libusb
// reports a stalled request. The loader check comes first, so in the chip loader the vendor
// requests below are out of reach.
int UsbUnit::Control(const usb::ControlSetup& setup, std::span<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (program_ == Program::kChipLoader) return LoaderControl(setup, data);
  if (IsRequest(setup, kVendorOut, kPresetRequest, 0)) {
    ++requests_.presets;
    Restart(Program::kBoot);
    return 0;
  }
  if (IsRequest(setup, kVendorIn, kStatusRequest, kStatusBytes)) {
    ++requests_.statusPolls;
    // Read before the countdown: with startupPolls = 2, the first two polls find 2 and 1 and
    // report busy, and the third finds 0 and reports ready.
    const bool busy = bootFaults_.neverReady || busyPolls_ > 0;
    if (busyPolls_ > 0) --busyPolls_;
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    data[1] = busy ? 1 : 0;
    return kStatusBytes;
  }
  if (IsRequest(setup, kVendorOut, kFanRequest, kFanBytes)) {
    ++requests_.fanRequests;
    // Little-endian, and the cast restores the sign: bytes 80 02 give 0x0280 = 640, which is 40
    // degC, and F0 FF give -16, which is -1 degC.
    fanRequested_ = static_cast<std::int16_t>(data[0] | data[1] << 8);
    instrument_.SetFanSetPoint(fanRequested_);
    return kFanBytes;
  }
  return LIBUSB_ERROR_PIPE;
}

int UsbUnit::LoaderControl(const usb::ControlSetup& setup, std::span<const std::uint8_t> data) {
  switch (chipLoader_.Control(setup, data)) {
    case ChipLoader::Outcome::kStored:
      return static_cast<int>(data.size());
    case ChipLoader::Outcome::kStarted:
      // The host sees the start request succeed in either case; with the fault set, the unit just
      // does not come back.
      if (chipLoader_.Faults().vanishesOnStart) {
        usb::Bus::Unplug(*this);
      } else {
        Restart(Program::kBoot);
      }
      return 0;
    case ChipLoader::Outcome::kStalled:
      break;
  }
  return LIBUSB_ERROR_PIPE;
}

void UsbUnit::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) {
  if (endpoint != kCommandEndpoint) return;
  std::lock_guard lock(mutex_);
  // The chip loader has no bulk endpoints.
  if (program_ == Program::kChipLoader) return;
  RunPacket(bytes);
}

void UsbUnit::BulkInPending(std::uint8_t endpoint, int /*length*/) {
  // Data a real unit would have sent by now: a read that timed out while they
  // waited for the pacer's thread to run would end the host's drain of left-
  // over data early, and the rest would be taken for later answers.
  if (endpoint == kDataEndpoint) pacer_.DeliverDue();
}

void UsbUnit::RunPacket(std::span<const std::uint8_t> packet) {
  const Program program = program_;
  if (program == Program::kRun) {
    // During replay the packet is not parsed at all, so flash commands in it have no effect
    // either; whatever it holds, it draws the next recorded answer.
    if (replay_.CurrentMode() == AnswerReplay::Mode::kReplaying) {
      replay_.SendNextAnswer([this](std::span<const std::uint8_t> bytes, AnswerReplay::Duration duration) {
        pacer_.Submit(bytes, duration);
      });
      return;
    }
    if (replay_.CurrentMode() == AnswerReplay::Mode::kRecording) replay_.BeginAnswer();
  }
  sim::WordReader words(packet);
  while (!words.AtEnd()) {
    const std::uint32_t word = words.Next();
    if (sim::Opcode(word) == kFx3Opcode) {
      replies_.clear();
      const FlashCommands::Outcome outcome = flashCommands_.Execute(word, words, replies_);
      // Replies leave at once, ahead of instrument data that earlier words of the same packet left
      // waiting for Commit.
      for (const FlashReply& reply : replies_) SendFlashReply(reply);
      if (outcome == FlashCommands::Outcome::kBootToRun && program == Program::kBoot) {
        ++requests_.bootToRunCommands;
        if (bootFaults_.vanishesOnBootToRun) {
          usb::Bus::Unplug(*this);
        } else {
          Restart(Program::kRun);
        }
        // Drops the rest of the packet. The local `program` still names the boot program here, so
        // going on would judge the remaining words by a program that has ended.
        return;
      }
      if (outcome == FlashCommands::Outcome::kUnknown) ++requests_.unhandledBootWords;
    } else if (program == Program::kRun) {
      instrument_.Execute(word, uncommitted_, uncommittedTicks_);
    } else if (sim::Opcode(word) > 0x01) {
      // The boot program takes only flash commands; fill and NOP words pass.
      ++requests_.unhandledBootWords;
    }
  }
  if (program == Program::kRun) Commit();
}

// A failed reply goes straight to the bus, past the pacer and the recording; a good one is sent
// with zero duration, as it takes no instrument time.
void UsbUnit::SendFlashReply(const FlashReply& reply) {
  if (reply.failed) {
    // The FX3 stalls the transfer that asks for data it could not read.
    usb::Bus::InjectFault(*this, kDataEndpoint, usb::Fault::EndWithStatus(LIBUSB_TRANSFER_STALL));
  } else {
    Send(reply.bytes, {});
  }
}

// Sends whole units and keeps the remainder for the next packet: of 40960 bytes in five blocks,
// 32768 leave with the summed ticks of the first four, and 8192 bytes stay with the fifth entry.
// Bytes and ticks must be trimmed together, or later units would get the durations of other data.
void UsbUnit::Commit() {
  std::size_t committed = 0;
  std::size_t block = 0;
  for (; uncommitted_.size() - committed >= kCommitBytes; committed += kCommitBytes) {
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < kBlocksPerCommit; ++i) ticks += uncommittedTicks_[block++];
    Send(std::span(uncommitted_).subspan(committed, kCommitBytes), TicksToDuration(ticks));
  }
  uncommitted_.erase(uncommitted_.begin(), uncommitted_.begin() + static_cast<std::ptrdiff_t>(committed));
  uncommittedTicks_.erase(uncommittedTicks_.begin(),
                          uncommittedTicks_.begin() + static_cast<std::ptrdiff_t>(block));
}

void UsbUnit::Send(std::span<const std::uint8_t> bytes, Pacer::Clock::duration duration) {
  if (replay_.CurrentMode() == AnswerReplay::Mode::kRecording) replay_.AddUnit(bytes, duration);
  pacer_.Submit(bytes, duration);
}

usb::DeviceDescription UsbUnit::Identity(Program program) const { return Describe(program, serial_); }

// Old data are cleared and the pacer emptied before the unit enumerates again, so that nothing
// from the previous program turns up as an answer of the new one. Flash contents, request counts
// and the last fan set point requested outlive the restart.
void UsbUnit::Restart(Program program) {
  program_ = program;
  replay_.Stop();
  busyPolls_ = startupPolls_;
  uncommitted_.clear();
  uncommittedTicks_.clear();
  pacer_.Drop();
  instrument_.Restart();
  usb::Bus::Reenumerate(*this, Identity(program_));
}

}  // namespace sim::yq
