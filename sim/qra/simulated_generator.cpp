/*
 * Plays the device end of the simulated bus: Control answers vendor requests, BulkOut takes the
 * word stream, and a test stages conditions and reads back copies of what arrived. One mutex
 * guards the changing state, since bus calls and test calls come from different threads. BulkOut
 * passes the gate first, then discards, counts or parses the words. The position inside a sample
 * block carries over between transfers, so a block may span several. BulkOut also leaves its
 * sample count for BulkOutPacing, which therefore has to be called after it.
 */
#include "sim/qra/simulated_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/common/vendor_id.h"
#include "sim/usb/bus.h"

namespace sim::qra {
namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kFlashInEndpoint = 0x81;
constexpr int kPagesPerSector = 256;

// A sample-block header: opcode 0x0B with the trigger (bit 5) and waveform-ID
// (bit 4) bits inside its low byte.
constexpr uint32_t kOpSampleBlock = 0x0B;
// Leaves out bits 4 and 5, so low bytes 0x0B, 0x1B, 0x2B and 0x3B all match as headers.
constexpr uint32_t kSampleBlockOpcodeMask = 0xCF;
constexpr uint32_t kPadding = 0x1F;  // a wait of zero clocks

// Sign and magnitude in sixteenths of a degree: 25 °C gives 0x0190 and -1.5 °C gives 0x1018. The
// cap at 0xFFF keeps a large temperature from spilling into the sign bit.
uint16_t StatusWordOf(float celsius, bool waveformID) {
  const int magnitude = std::min(0xFFF, static_cast<int>(std::lround(std::fabs(celsius) * 16.0f)));
  uint16_t word = static_cast<uint16_t>(magnitude);
  if (celsius < 0.0f) word |= 0x1000;
  if (waveformID) word |= 0x4000;
  return word;
}

uint32_t U32At(const uint8_t* p) {
  // The top byte is widened to unsigned before its shift, because a promoted int would have its
  // sign bit reached by values from 0x80 up.
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

SimulatedGenerator::SimulatedGenerator(Model model, std::string serial)
    : model_(model),
      serial_(std::move(serial)),
      flash_(static_cast<std::size_t>(kFlashPages) * kFlashPageBytes, 0xFF) {}

sim::usb::DeviceDescription SimulatedGenerator::Description() const {
  sim::usb::DeviceDescription d;
  d.vendorId = sim::kVendorId;
  d.productId = model_ == Model::QRA80 ? 15 : 8;
  d.bcdDevice = 0x0100;
  d.manufacturer = "Vantrel";
  d.product = model_ == Model::QRA80 ? "QRA80" : "QRA50";
  d.serial = serial_;
  d.bulkEndpoints = {0x01, kFlashInEndpoint};
  return d;
}

void SimulatedGenerator::ProgramFlash(int firstPage, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  const std::size_t at = static_cast<std::size_t>(firstPage) * kFlashPageBytes;
  // Replaces bytes outright, where request 0xC2 can only clear bits. Data past the end of the
  // flash is dropped; firstPage must not exceed kFlashPages, because the room left is an unsigned
  // difference.
  std::copy_n(bytes.begin(), std::min(bytes.size(), flash_.size() - at), flash_.begin() + at);
}

std::vector<uint8_t> SimulatedGenerator::FlashPage(int page) const {
  std::lock_guard lock(mutex_);
  auto first = flash_.begin() + static_cast<std::ptrdiff_t>(page) * kFlashPageBytes;
  // The page is copied while the lock is held; page must lie between 0 and kFlashPages - 1.
  return {first, first + kFlashPageBytes};
}

int SimulatedGenerator::FlashPageReads() const {
  std::lock_guard lock(mutex_);
  return flashReads_;
}

void SimulatedGenerator::SetTemperature(float celsius) {
  std::lock_guard lock(mutex_);
  celsius_ = celsius;
}

void SimulatedGenerator::SetFirmwareVersion(uint16_t version) {
  std::lock_guard lock(mutex_);
  firmware_ = version;
}

void SimulatedGenerator::SetSynthesizerNeverLocks(bool never) {
  std::lock_guard lock(mutex_);
  neverLocks_ = never;
}

void SimulatedGenerator::SetPacedSampleRate(double samplesPerSecond) {
  std::lock_guard lock(mutex_);
  pacedRate_ = samplesPerSecond;
}

void SimulatedGenerator::HoldOutput() {
  std::lock_guard lock(mutex_);
  gateHeld_ = true;
  // Drops passes left from earlier, so that none admits a transfer through the newly held gate.
  gatePasses_ = 0;
}

void SimulatedGenerator::LetOneTransferThrough() {
  std::unique_lock lock(mutex_);
  ++gatePasses_;
  gateChanged_.notify_all();
  // BulkOut uses up the pass but keeps the mutex until it has handled its words, so when this wait
  // ends through a used pass, that transfer's words are already taken. Opening the gate ends the
  // wait too.
  gateChanged_.wait(lock, [&] { return gatePasses_ == 0 || !gateHeld_; });
}

void SimulatedGenerator::ReleaseOutput() {
  {
    std::lock_guard lock(mutex_);
    gateHeld_ = false;
  }
  // Wakes both the transfers waiting at the gate and a test waiting in LetOneTransferThrough.
  gateChanged_.notify_all();
}

bool SimulatedGenerator::TransferHeld() const {
  std::lock_guard lock(mutex_);
  return transfersAtGate_ > 0;
}

void SimulatedGenerator::SetCaptureSamples(bool capture) { SetCaptureLimit(capture ? SIZE_MAX : 0); }

void SimulatedGenerator::SetCaptureLimit(std::size_t samples) {
  std::lock_guard lock(mutex_);
  captureLimit_ = samples;
}

void SimulatedGenerator::SetDiscardStream(bool discard) {
  std::lock_guard lock(mutex_);
  discardStream_ = discard;
}

uint64_t SimulatedGenerator::DiscardedBytes() const {
  std::lock_guard lock(mutex_);
  return discardedBytes_;
}

std::vector<CapturedSample> SimulatedGenerator::Samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

std::vector<uint32_t> SimulatedGenerator::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

uint64_t SimulatedGenerator::SampleCount() const {
  std::lock_guard lock(mutex_);
  return sampleCount_;
}

void SimulatedGenerator::ClearCaptured() {
  std::lock_guard lock(mutex_);
  // The parser's position in a block and the stream error flag are kept, so clearing in mid-block
  // does not lose step with the stream. Clearing the commands restarts commandsBefore at zero.
  samples_.clear();
  commands_.clear();
  sampleCount_ = 0;
}

std::vector<std::pair<uint16_t, uint16_t>> SimulatedGenerator::CdceWrites() const {
  std::lock_guard lock(mutex_);
  return cdce_;
}

std::vector<uint32_t> SimulatedGenerator::LmxFrames() const {
  std::lock_guard lock(mutex_);
  return lmx_;
}

bool SimulatedGenerator::SpiMode() const {
  std::lock_guard lock(mutex_);
  return spiMode_;
}

int SimulatedGenerator::Resets() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

bool SimulatedGenerator::StreamError() const {
  std::lock_guard lock(mutex_);
  return streamError_;
}

int SimulatedGenerator::ReadFlashPage(int page) {
  // The reply has a fixed 8192 bytes: the page fills the first 1024 and the rest stays zero.
  std::vector<uint8_t> reply(kFlashReadBytes, 0);
  {
    std::lock_guard lock(mutex_);
    if (page >= kFlashPages) return LIBUSB_ERROR_PIPE;
    ++flashReads_;
    std::copy_n(flash_.begin() + static_cast<std::ptrdiff_t>(page) * kFlashPageBytes,
                kFlashPageBytes, reply.begin());
  }
  // Queued after the lock's scope has ended, so the bus is not called with the mutex held.
  sim::usb::Bus::QueueIn(*this, kFlashInEndpoint, reply);
  return 0;
}

int SimulatedGenerator::Control(const sim::usb::ControlSetup& setup, std::span<uint8_t> data) {
  const int page = setup.index;
  // Handled before the lock below, because ReadFlashPage locks the same non-recursive mutex
  // itself.
  if (setup.requestType == kVendorOut && setup.request == 0xC3) return ReadFlashPage(page);

  std::lock_guard lock(mutex_);
  const auto n = static_cast<int>(data.size());
  if (setup.requestType == kVendorIn) {
    switch (setup.request) {
      case 0xB1: {
        if (n != 2) return LIBUSB_ERROR_PIPE;
        const uint16_t word = StatusWordOf(celsius_, playingWaveformID_);
        data[0] = static_cast<uint8_t>(word);
        data[1] = static_cast<uint8_t>(word >> 8);
        return 2;
      }
      case 0xB7:
        if (n != 8) return LIBUSB_ERROR_PIPE;
        std::fill(data.begin(), data.end(), 0);
        // High byte first, unlike the status word: version 0x0103 puts 0x01 in byte 6 and 0x03 in
        // byte 7.
        data[6] = static_cast<uint8_t>(firmware_ >> 8);
        data[7] = static_cast<uint8_t>(firmware_);
        return 8;
      case 0xBE: {
        if (n != 4) return LIBUSB_ERROR_PIPE;
        // A register never written reads as zero. The fixed readbacks below replace whatever was
        // written to those three registers.
        uint32_t value = lmxRegisters_[lmxReadRegister_];
        // Register 0x6E reports lock (2) in bits 9 and 10 and the VCO core in 5 to 7.
        if (lmxReadRegister_ == 0x6E) value = (neverLocks_ ? 1u : 2u) << 9 | 3u << 5;
        if (lmxReadRegister_ == 0x6F) value = 0x5A;
        if (lmxReadRegister_ == 0x70) value = 0x123;
        for (int b = 0; b < 4; ++b) data[static_cast<std::size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
        return 4;
      }
      default: return LIBUSB_ERROR_PIPE;
    }
  }
  if (setup.requestType != kVendorOut) return LIBUSB_ERROR_PIPE;
  switch (setup.request) {
    case 0xB2:
      if (n != 4) return LIBUSB_ERROR_PIPE;
      cdce_.push_back({static_cast<uint16_t>(data[0] | data[1] << 8),
                       static_cast<uint16_t>(data[2] | data[3] << 8)});
      return 4;
    case 0xB4: spiMode_ = setup.index == 1; return 0;
    case 0xB9:
      // Frames are four bytes each; an empty request passes and returns 0.
      if (n % 4 != 0) return LIBUSB_ERROR_PIPE;
      for (int i = 0; i < n; i += 4) {
        const uint32_t frame = U32At(&data[static_cast<std::size_t>(i)]);
        lmx_.push_back(frame);
        if ((frame & 0x800000) != 0) {
          // A read frame selects the register that request 0xBE returns next; a read of register 0
          // leaves the selection as it was.
          if ((frame & 0x7F0000) != 0) lmxReadRegister_ = static_cast<int>((frame >> 16) & 0x7F);
        } else {
          lmxRegisters_[static_cast<int>((frame >> 16) & 0x7F)] = frame & 0xFFFF;
        }
      }
      return n;
    case 0xBA: return 0;
    case 0xC2: {
      if (n != kFlashPageBytes || page >= kFlashPages) return LIBUSB_ERROR_PIPE;
      auto at = flash_.begin() + static_cast<std::ptrdiff_t>(page) * kFlashPageBytes;
      for (int i = 0; i < n; ++i) at[i] &= data[static_cast<std::size_t>(i)];  // bits only clear
      return n;
    }
    case 0xC4: {
      // The high byte of the index is the sector and the low byte is ignored: 0x1600 is sector 22,
      // pages 5632 to 5887, the last one. Sector 23 starts at page 5888 and is refused.
      const int first = (setup.index >> 8) * kPagesPerSector;
      if (first >= kFlashPages) return LIBUSB_ERROR_PIPE;
      const int pages = std::min(kPagesPerSector, kFlashPages - first);
      std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(first) * kFlashPageBytes,
                  pages * kFlashPageBytes, 0xFF);
      return 0;
    }
    case 0xE0: ++resets_; return 0;
    default: return LIBUSB_ERROR_PIPE;
  }
}

void SimulatedGenerator::ParseWord(uint32_t word) {
  // Checked first, so an open block consumes its full count of words whatever they hold. A word
  // with bit 0 set raises the error but still counts as a sample, which keeps the block length in
  // step.
  if (samplesLeft_ > 0) {
    --samplesLeft_;
    ++sampleCount_;
    ++lastTransferSamples_;
    if ((word & 1) != 0) streamError_ = true;  // a command where a sample belongs
    if (samples_.size() < captureLimit_) {
      samples_.push_back({static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16),
                          blockTrigger_, blockWaveformID_, commands_.size()});
    }
    return;
  }
  if ((word & 1) == 0) {
    streamError_ = true;  // a sample outside any block
    return;
  }
  if ((word & kSampleBlockOpcodeMask) == kOpSampleBlock) {
    // The length sits in the upper half: 0x0064002B opens a block of 100 samples with the trigger
    // set and the waveform ID clear. A length above 16383 is flagged yet still consumed; a length
    // of 0 leaves no block open.
    samplesLeft_ = static_cast<int>(word >> 16);
    if (samplesLeft_ < 1 || samplesLeft_ > 16383) streamError_ = true;
    blockTrigger_ = (word >> 5 & 1) != 0;
    blockWaveformID_ = (word >> 4 & 1) != 0;
    // Stays in force after the block ends, until the next header, and is what the status word
    // reports.
    playingWaveformID_ = blockWaveformID_;
    return;
  }
  // Padding masks to 0x0F, so the header test above does not catch it.
  if (word == kPadding) return;
  commands_.push_back(word);
}

void SimulatedGenerator::BulkOut(uint8_t endpoint, std::span<const uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (gateHeld_) {
    ++transfersAtGate_;
    gateChanged_.wait(lock, [&] { return !gateHeld_ || gatePasses_ > 0; });
    --transfersAtGate_;
    // A pass is used up only while the gate is still held; once it is open, transfers need none.
    if (gateHeld_) --gatePasses_;
    gateChanged_.notify_all();
  }
  // Reset before the early returns, so a rejected or discarded transfer is paced as zero samples.
  lastTransferSamples_ = 0;
  if (endpoint != 0x01 || bytes.size() % 4 != 0) {
    streamError_ = true;
    return;
  }
  if (discardStream_) {
    discardedBytes_ += bytes.size();
    return;
  }
  const std::size_t words = bytes.size() / 4;
  for (std::size_t w = 0; w < words;) {
    // Taken only when no more samples may be kept; ParseWord handles the words otherwise,
    // including those that fill the last captured places.
    if (samplesLeft_ > 0 && samples_.size() >= captureLimit_) {
      // Uncaptured samples are only counted: a whole run at once, with the
      // one check a sample word needs (bit 0 clear).
      const std::size_t n = std::min(static_cast<std::size_t>(samplesLeft_), words - w);
      uint8_t low = 0;
      // Words are little-endian, so bit 0 of each is in its first byte, and OR-ing those bytes
      // finds a single bad word in the run.
      for (std::size_t k = 0; k < n; ++k) low |= bytes[4 * (w + k)];
      if ((low & 1) != 0) streamError_ = true;
      samplesLeft_ -= static_cast<int>(n);
      sampleCount_ += n;
      lastTransferSamples_ += n;
      w += n;
      continue;
    }
    ParseWord(U32At(&bytes[4 * w]));
    ++w;
  }
}

std::chrono::nanoseconds SimulatedGenerator::BulkOutPacing(uint8_t, int) {
  std::lock_guard lock(mutex_);
  if (pacedRate_ <= 0.0) return std::chrono::nanoseconds::zero();
  // Only samples take time, not headers, commands or padding: 1000 samples at 1e6 a second give 1
  // ms.
  return std::chrono::nanoseconds(
      static_cast<int64_t>(static_cast<double>(lastTransferSamples_) * 1e9 / pacedRate_));
}

}  // namespace sim::qra
