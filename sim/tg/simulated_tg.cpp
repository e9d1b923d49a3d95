/*
 * Plays a tracking generator behind a serial bridge. Receive cuts the host's bytes into frames,
 * Complete answers calibration reads and records each frame, and Obey stores the settings that
 * OutputAt turns into a frequency and level for a sweep point. The host's bytes and the output
 * queries may come from different threads, so the public methods take the mutex; Complete, Obey
 * and CodeAt do not, and must be called with it held.
 */
#include "sim/tg/simulated_tg.h"

#include <algorithm>
#include <cstring>

#include "sim/ftdi/eeprom_image.h"

namespace sim::tg {
namespace {

constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEscape = 0xDB;

// Frequency words count in tens of hertz: 10,000,000 stands for 100 MHz.
constexpr double kWordHz = 10.0;

// The caller makes sure that four bytes follow from `at`. The cast keeps the top byte from being
// shifted into the sign bit of an int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool IsEepromRead(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == 5 && bytes[0] == 'E' && bytes[1] == 0xFF && bytes[2] == 0x01;
}

}  // namespace

// The unfinished frame and a pending escape stay in members, so a frame may arrive split at any
// byte over several calls.
void SimulatedTg::Receive(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& toHost) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (escaped_) {
      escaped_ = false;
      // DB DC stands for a C0 inside a frame and DB DD for a DB. Any other byte after the escape
      // is kept, but the frame is marked.
      if (byte == 0xDC) {
        partial_.bytes.push_back(kEnd);
      } else if (byte == 0xDD) {
        partial_.bytes.push_back(kEscape);
      } else {
        partial_.badEscape = true;
        partial_.bytes.push_back(byte);
      }
    } else if (byte == kEscape) {
      escaped_ = true;
    } else if (byte == kEnd) {
      Complete(toHost);
    } else {
      partial_.bytes.push_back(byte);
    }
  }
}

void SimulatedTg::Complete(std::vector<std::uint8_t>& toHost) {
  // Taking the frame out first leaves an empty one for the next byte. Two end bytes in a row
  // record an empty frame, which Obey ignores.
  Frame frame = std::move(partial_);
  partial_ = Frame{};
  if (IsEepromRead(frame.bytes)) {
    // Reads are counted before the checks below, so those left unanswered count too.
    ++eepromReads_;
    // The low byte comes first: 0x10 0x01 is address 272.
    const int address = frame.bytes[3] | frame.bytes[4] << 8;
    const bool answers = answerLimit_ < 0 || eepromReads_ <= answerLimit_;
    // Four bytes must fit from the address on, even when the answers are set shorter.
    if (answers && address + 4 <= static_cast<int>(kCalBytes)) {
      toHost.insert(toHost.end(), calibration_.begin() + address,
                    calibration_.begin() + address + answerBytes_);
    }
  }
  Obey(frame.bytes);
  frames_.push_back(std::move(frame));
}

void SimulatedTg::Obey(const std::vector<std::uint8_t>& b) {
  if (b.empty()) return;
  const std::size_t payload = b.size() - 1;
  // A command whose payload has the wrong length changes nothing, though Complete still records
  // its frame.
  switch (b[0]) {
    case 'F':
      if (payload == 4) {
        cwWord_ = Le32(b, 1);
        // A fixed frequency ends the sweep; a later 'G' with a nonzero count starts one from the
        // stored start and step.
        sweepPoints_ = 0;
      }
      return;
    case 'A':
      if (payload == 1) attenuatorCode_ = b[1];
      return;
    case 'S':
      if (payload == 4) sweepStartWord_ = Le32(b, 1);
      return;
    case 'T':
      if (payload == 4) sweepStepWord_ = Le32(b, 1);
      return;
    case 'G':
      if (payload == 2) sweepPoints_ = static_cast<std::uint16_t>(b[1] | b[2] << 8);
      return;
    case 'L':
      // Run index, code, length high byte first.
      if (payload == 4 && b[1] < kRuns) runs_[b[1]] = {b[2], static_cast<std::uint16_t>(b[3] << 8 | b[4])};
      return;
    default:
      return;
  }
}

// Runs follow one another from point 0. With lengths 10 and 5, point 9 takes the first code, point
// 10 the second, and point 15 the plain attenuator code. A run of length zero ends the list,
// whatever comes after it.
std::uint8_t SimulatedTg::CodeAt(std::uint64_t point) const {
  std::uint64_t end = 0;
  for (const Run& run : runs_) {
    if (run.length == 0) break;
    end += run.length;
    if (point < end) return run.code;
  }
  return attenuatorCode_;
}

Output SimulatedTg::OutputAt(std::uint64_t point) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first calibration word selects the attenuator's step: code 20 lowers the output by 10 dB
  // when the word is 2, otherwise by 20 dB.
  const bool wide = (calibration_[0] | calibration_[1] << 8) == 2;
  const double dbPerCode = wide ? 0.5 : 1.0;
  if (sweepPoints_ == 0) return {cwWord_ * kWordHz, fullOutputDbm_ - attenuatorCode_ * dbPerCode};
  // Points past the end hold the sweep's last one.
  const std::uint64_t at = std::min<std::uint64_t>(point, sweepPoints_ - 1u);
  // The sum is done in double, so it cannot wrap at 32 bits. Start word 1000 and step 100 give 13
  // kHz at point 3.
  return {(sweepStartWord_ + static_cast<double>(at) * sweepStepWord_) * kWordHz,
          fullOutputDbm_ - CodeAt(at) * dbPerCode};
}

std::vector<Frame> SimulatedTg::Frames(bool withEepromReads) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Frame> out;
  for (const Frame& frame : frames_) {
    if (withEepromReads || !IsEepromRead(frame.bytes)) out.push_back(frame);
  }
  return out;
}

void SimulatedTg::ClearFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
}

int SimulatedTg::EepromReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eepromReads_;
}

void SimulatedTg::AnswerEepromReads(int reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The limit applies to the total count of reads: after three reads, a limit of 5 leaves two to
  // be answered. A negative limit answers without end.
  answerLimit_ = reads;
}

void SimulatedTg::ShortenEepromAnswers(int bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerBytes_ = bytes;
}

Accessory AttachAccessory(const AccessorySetup& setup) {
  std::vector<std::uint8_t> userArea;
  // The factor wins if both are given; with neither, the user area stays empty.
  if (setup.userAreaFactor) {
    userArea.resize(8);
    std::memcpy(userArea.data(), &*setup.userAreaFactor, 8);  // little-endian host
  } else if (setup.userAreaBytes) {
    userArea = *setup.userAreaBytes;
  }
  Accessory accessory;
  accessory.model = std::make_shared<SimulatedTg>(setup.calibration, setup.fullOutputDbm);
  sim::ftdi::BridgeSetup bridge;
  bridge.productId = 0x6001;
  bridge.manufacturer = "Vantrel";
  bridge.product = setup.description;
  bridge.serial = setup.serial;
  bridge.eeprom = sim::ftdi::BuildConfigEeprom(bridge.manufacturer, bridge.product, bridge.serial, userArea);
  // The bridge and the caller share one model, so the caller sees the frames that the host sends
  // over the bridge.
  bridge.channels = {accessory.model};
  accessory.bridge = sim::ftdi::AttachBridge(std::move(bridge));
  return accessory;
}

}  // namespace sim::tg
