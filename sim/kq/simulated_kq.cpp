#include "sim/kq/simulated_kq.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

#include "sim/ftdi/bus_state.h"

namespace sim::kq {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPacketSamples = 512;
constexpr std::size_t kSampleBytes = 4;
// What a running stream keeps queued for the host: the bridge's and the
// unit's buffers together.
constexpr std::size_t kStreamBacklogBytes = 128 * 1024;
// Real time the host's every (fake) sleep hands to other threads.
constexpr int kHostYieldMicros = 20;
constexpr std::uint8_t kSlotMark[2] = {0xE1, 0x1E};
constexpr std::uint8_t kFirstLOCodes[4] = {0x83, 0x87, 0x8A, 0x8E};
constexpr std::uint8_t kFlashDumpCommand = 0x03;
constexpr std::uint8_t kDecimationRegister = 0x0E;
// The decimation register holds the factor plus 15; the digitizer divides by
// 1 to 16.
constexpr int kDecimationOffset = 15;
constexpr int kMaxDecimation = 16;
// 'w': bit 7 of the step count marks a descending sweep.
constexpr std::uint8_t kDescendingBit = 0x80;
// 'B' on a KQ10: a step code in the top bits of the start's high byte asks
// for the broadband partial sweep (the KQ10's steps stay below 8192 MHz, so
// those bits are otherwise clear).
constexpr int kPartialStepShift = 5;
// The detector gain settings, per KQ30 variant.
constexpr std::uint8_t kDetectorHighGain[2] = {0x69, 0x55};
constexpr std::uint8_t kDetectorLowGain[2] = {0x4B, 0x41};

std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void AppendLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string FirmwareText(char family, char variant, char revision) {
  std::string text = "VANTREL 0 0 0001";
  text[8] = family;
  text[10] = variant;
  text[11] = revision;
  return text;
}

SimulatedKq::SimulatedKq(KqSetup setup) : setup_(std::move(setup)), signal_(setup_.kq30) {
  signal_.SetNoiseFloor(setup_.noiseFloorDbfs, setup_.noiseSeed);
  detector_.kq30 = setup_.kq30;
  detector_.wideImage = setup_.kq30 && setup_.variant != '0';
}

void SimulatedKq::Receive(const std::uint8_t* data, std::size_t size, Bytes& toHost) {
  std::lock_guard<std::mutex> lock(mutex_);
  wire_.insert(wire_.end(), data, data + size);
  decoder_.Feed(data, size, [&](SlipFrame frame) {
    if (setup_.armDialect && !TakeComplement(frame)) return;
    frames_.push_back(frame);
    if (!frame.badEscape) Execute(frame, toHost);
  });
}

bool SimulatedKq::TakeComplement(SlipFrame& frame) {
  Bytes& b = frame.bytes;
  if (b.size() < 2 || b[0] != static_cast<std::uint8_t>(~b[1])) {
    ++badFrames_;
    return false;
  }
  b.erase(b.begin());
  return true;
}

void SimulatedKq::Execute(const SlipFrame& frame, Bytes& toHost) {
  const Bytes& b = frame.bytes;
  if (b.empty()) return;
  const std::size_t n = b.size();
  switch (b[0]) {
    case 'A':
      if (n < 2) return;
      for (int path = 0; path < 4; ++path) {
        if (b[1] == kFirstLOCodes[path]) signal_.SetFirstLOPath(path);
      }
      if (b[1] <= 3) {
        signal_.SetAttenIndex(b[1]);
        detector_.attenIndex = b[1];
      }
      if (b[1] == kDetectorHighGain[0] || b[1] == kDetectorHighGain[1]) detector_.highGain = true;
      if (b[1] == kDetectorLowGain[0] || b[1] == kDetectorLowGain[1]) detector_.highGain = false;
      return;
    case 'B': {
      if (n < 5) return;
      if (!setup_.kq30 && (b[2] >> kPartialStepShift) != 0) {
        Bytes out;
        RenderPartialSweep(b, out);
        ToDataChannel(out);
        return;
      }
      if (setup_.detectorReadings) {
        ReplyBroadbandSegment(Le16(b, 1), Le16(b, 3), toHost);
        return;
      }
      const int values = (Le16(b, 3) - Le16(b, 1)) / 3;
      Bytes reply;
      for (int v = 0; v < values; ++v) {
        reply.push_back(static_cast<std::uint8_t>(v));
        reply.push_back(static_cast<std::uint8_t>(v >> 8));
      }
      Reply(std::move(reply), toHost);
      return;
    }
    case 'C':
      if (n < 2) return;
      if (b[1] == 2) Reply({static_cast<std::uint8_t>(setup_.externalReference ? 1 : 0)}, toHost);
      if (b[1] == 8 || b[1] == 9) signal_.SetAlternateClock(b[1] == 9);
      return;
    case 'D':
      if (n >= 2) signal_.SetPathCode(b[1]);
      return;
    case 'E':
      if (n == 5 && b[1] == 0xFF && b[2] == 0x01) {
        const std::size_t address = b[3] | b[4] << 8;
        if (address + 4 <= setup_.eeprom.size()) {
          Reply(Bytes(setup_.eeprom.begin() + static_cast<long>(address),
                      setup_.eeprom.begin() + static_cast<long>(address) + 4),
                toHost);
        }
      } else if (n == 5 && b[1] == setup_.flashGuard[0] && b[2] == setup_.flashGuard[1] &&
                 b[3] == kFlashDumpCommand) {
        if (!setup_.armDialect) {
          ToDataChannel(FlashDump(b[4]));
        } else if (pagedFlashArmed_) {
          ToDataChannel(FlashPage(b[4]));
        }
      }
      return;
    case 'F':
      if (n >= 2) signal_.SetIFCode(b[1]);
      return;
    case 'I':
      // Only the ARM build's unit models the digitizer's decimation: the
      // panel's tests were written against a unit that always sends the
      // full rate.
      if (setup_.armDialect && n >= 3 && b[1] == kDecimationRegister) {
        signal_.SetDecimation(std::clamp(b[2] - kDecimationOffset, 1, kMaxDecimation));
      }
      return;
    case 'G':
      if (n >= 5) {
        tgPointsPerStep_ = Le16(b, 1);
        tgOffset_ = Le16(b, 3);
      }
      return;
    case 'K':
      ReplyWord(setup_.temperatureWord, toHost);
      return;
    case 'L':
      if (n == 5 && !signal_.TakeRegisterWord(Be32(b, 1))) ++badWords_;
      if (n != 5) ++badWords_;
      return;
    case 'N': {
      if (n < 5) return;
      const int first = Le16(b, 1);
      const int last = Le16(b, 3);
      const int direction = last >= first ? 1 : -1;
      Bytes out;
      if (tgPointsPerStep_ != 0) {
        RenderTrackingSweep(first, last, out);
        ToDataChannel(out);
        return;
      }
      for (int step = first;; step += direction) {
        signal_.SetLOStep(step);
        RenderPackets(1, out);
        if (step == last) break;
      }
      ToDataChannel(out);
      return;
    }
    case 'R':
      if (n < 2) return;
      if (b[1] == 'u') ReplyWord(setup_.voltageWord, toHost);
      if (b[1] == 'x') ReplyWord(setup_.timebaseWord, toHost);
      if (b[1] == 'a' || b[1] == 'o' || b[1] == 'j') ReplyWord(setup_.currentWord, toHost);
      return;
    case 'S': {
      if (n < 2) return;
      Bytes out;
      AppendHeader(out);
      if (captureDelayMs_ > 0) {
        ToDataChannel(out);
        heldCapture_.clear();
        RenderPackets(b[1], heldCapture_);
        heldForMs_ = captureDelayMs_;
        return;
      }
      RenderPackets(b[1], out);
      ToDataChannel(out);
      return;
    }
    case 'T': {
      Bytes out;
      AppendHeader(out);
      RenderStream(kStreamBacklogBytes, out);
      ToDataChannel(out);
      streaming_ = true;
      return;
    }
    case 'U':
      ReplyWord(setup_.voltageWord, toHost);
      return;
    case 's':
      if (setup_.armDialect && n >= 2 && b[1] == 0x01) pagedFlashArmed_ = true;
      return;
    case 'w': {
      if (!setup_.armDialect || n < 5) return;
      Bytes out;
      RenderArmFastSweep(b, out);
      ToDataChannel(out);
      return;
    }
    case 'V': {
      const std::string text = FirmwareText(setup_.family, setup_.variant, setup_.revision);
      Reply(Bytes(text.begin(), text.end()), toHost);
      return;
    }
    case 'X': {
      if (n < 3) return;
      loopSlotCount_ = b[1];
      loopPacketsPerStep_ = b[2];
      nextLoopSlot_ = 0;
      looping_ = loopSlotCount_ > 0 && loopPacketsPerStep_ > 0;
      Bytes out;
      while (looping_ && out.size() < kStreamBacklogBytes) RenderLoopSlot(out);
      ToDataChannel(out);
      return;
    }
    case 'Y':
      if (n >= 5) loopSlots_[b[1]] = LoopSlot{Le16(b, 3), b[2]};
      return;
    case '3':
      streaming_ = false;
      looping_ = false;
      return;
    default:
      return;
  }
}

void SimulatedKq::AppendHeader(Bytes& out) {
  if (streamHeader_ != kStreamHeader) ++faultsActed_;
  AppendLe32(out, streamHeader_);
}

void SimulatedKq::Reply(Bytes bytes, Bytes& toHost) {
  if (repliesLeft_ == 0) {
    ++faultsActed_;
    return;
  }
  if (repliesLeft_ > 0) --repliesLeft_;
  if (replyBytes_ >= 0 && shortRepliesLeft_ != 0) {
    if (bytes.size() > static_cast<std::size_t>(replyBytes_)) {
      bytes.resize(replyBytes_);
      ++faultsActed_;
    }
    if (shortRepliesLeft_ > 0) --shortRepliesLeft_;
  }
  toHost.insert(toHost.end(), bytes.begin(), bytes.end());
}

void SimulatedKq::ReplyWord(std::uint16_t word, Bytes& toHost) {
  Reply({static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)}, toHost);
}

Bytes SimulatedKq::LimitData(Bytes bytes) {
  if (bytesToLose_ > 0) {
    const long kept = std::min(bytesBeforeLoss_, static_cast<long>(bytes.size()));
    const long lost = std::min(bytesToLose_, static_cast<long>(bytes.size()) - kept);
    bytes.erase(bytes.begin() + kept, bytes.begin() + kept + lost);
    bytesBeforeLoss_ -= kept;
    bytesToLose_ -= lost;
  }
  if (dataBytesLeft_ < 0) return bytes;
  if (bytes.size() > static_cast<std::size_t>(dataBytesLeft_)) {
    bytes.resize(dataBytesLeft_);
    ++faultsActed_;
  }
  dataBytesLeft_ -= static_cast<long>(bytes.size());
  return bytes;
}

// Runs inside Receive, under the bus lock: a model may not call back into
// the bus, so the data channel's queue is written in place.
void SimulatedKq::ToDataChannel(const Bytes& bytes) {
  const Bytes out = LimitData(bytes);
  auto& queue = sim::ftdi::detail::Bridges().at(bridge_).channels.at(0).toHost;
  queue.insert(queue.end(), out.begin(), out.end());
}

std::vector<Tone> SimulatedKq::InputAt(std::uint64_t point) const {
  if (!setup_.trackingInput) return setup_.tones;
  std::vector<Tone> input = setup_.tones;
  for (const Tone& tone : setup_.trackingInput(point)) input.push_back(tone);
  return input;
}

void SimulatedKq::RenderPackets(int packets, Bytes& out) {
  signal_.Render(InputAt(0), packets * kPacketSamples, out);
}

void SimulatedKq::RenderStream(std::size_t bytes, Bytes& out) {
  signal_.Render(InputAt(0), static_cast<int>(bytes / kSampleBytes), out);
}

// The packets of a tracking-generator sweep: p per LO step of the 'N' range
// less the offset q, plus one; a step wider than the grid (p = 217) takes q
// 100 kHz units per point, and a sweep within one step q + 1 points.
void SimulatedKq::RenderTrackingSweep(int first, int last, Bytes& out) {
  constexpr int kWideStep = 217;
  const int steps = std::abs(last - first) + 1;
  int packets = tgPointsPerStep_ * steps - tgOffset_ + 1;
  if (first == last) packets = tgOffset_ + 1;
  if (tgPointsPerStep_ == kWideStep) packets = tgOffset_ > 0 ? 2 * (steps - 1) / tgOffset_ + 1 : 1;
  for (int point = 0; point < packets; ++point) {
    const std::vector<Tone> input = InputAt(static_cast<std::uint64_t>(point));
    if (!input.empty()) {
      const double grid = std::round(input.back().hz / 200e3) * 200e3;
      signal_.SetLOHz(grid + signal_.IFNominal());
    }
    signal_.Render(input, kPacketSamples, out);
  }
}

// 'w' low (16-bit), count, e: the firmware steps its LO over count steps of
// the 200 kHz grid from the low step up, or (bit 7 of count) from the top
// step down to the low step, and sends one packet of 2^(e + 1) samples per
// step, without a header. The low 7 bits count the steps; 0 stands for 256
// steps up (the most the byte can mean) and 128 down.
void SimulatedKq::RenderArmFastSweep(const Bytes& command, Bytes& out) {
  const int low = Le16(command, 1);
  const bool descending = (command[3] & kDescendingBit) != 0;
  int steps = command[3] & 0x7F;
  if (steps == 0) steps = descending ? 128 : 256;
  const int samples = 2 << std::min<int>(command[4], 14);
  for (int i = 0; i < steps; ++i) {
    signal_.SetLOStep(descending ? low + steps - 1 - i : low + i);
    signal_.Render(InputAt(0), samples, out);
  }
}

// 'B' start (13 bits, MHz; step code above), stop (16 bits, MHz): the
// firmware puts each point of the 1 MHz (code 1), 2 MHz (code 2) or 5 MHz
// (code 3) grid from start to stop, both rounded down to the grid, at the
// centre of the IF last selected, its LO that IF above the point, and sends
// one packet per point on the data channel.
void SimulatedKq::RenderPartialSweep(const Bytes& command, Bytes& out) {
  const int code = command[2] >> kPartialStepShift;
  const int stepMHz = code == 2 ? 2 : code == 3 ? 5 : 1;
  const int start = command[1] | (command[2] & ((1 << kPartialStepShift) - 1)) << 8;
  const int stop = Le16(command, 3);
  for (int point = start / stepMHz; point <= stop / stepMHz; ++point) {
    signal_.SetLOHz(point * stepMHz * 1e6 + signal_.IFNominal());
    RenderPackets(1, out);
  }
}

void SimulatedKq::RenderLoopSlot(Bytes& out) {
  const int slot = nextLoopSlot_;
  nextLoopSlot_ = (nextLoopSlot_ + 1) % loopSlotCount_;
  const LoopSlot& plan = loopSlots_[static_cast<std::size_t>(slot)];
  out.push_back(kSlotMark[0]);
  out.push_back(kSlotMark[1]);
  out.push_back(static_cast<std::uint8_t>(slot));
  out.push_back(static_cast<std::uint8_t>(plan.stepsMinusOne));
  for (int step = 0; step <= plan.stepsMinusOne; ++step) {
    signal_.SetLOStep(plan.firstStep + step);
    RenderPackets(loopPacketsPerStep_, out);
  }
}

// Steps first, first + 3, ... below stop, their LO in MHz.
void SimulatedKq::ReplyBroadbandSegment(int first, int stop, Bytes& toHost) {
  Bytes reply;
  for (int step = first; step + 3 <= stop; step += 3) {
    const std::uint16_t reading = detector_.Reading(detector_.LevelDb(setup_.tones, step * 1e6));
    reply.push_back(static_cast<std::uint8_t>(reading >> 8));
    reply.push_back(static_cast<std::uint8_t>(reading));
  }
  Reply(std::move(reply), toHost);
}

// One page of the paged read: a 4-byte word (the page number), then the page.
Bytes SimulatedKq::FlashPage(int page) const {
  Bytes out;
  AppendLe32(out, static_cast<std::uint32_t>(page));
  const std::size_t at = static_cast<std::size_t>(page) * kFlashPageBytes;
  out.resize(4 + kFlashPageBytes, 0);
  if (at < setup_.flash.size()) {
    std::copy_n(setup_.flash.begin() + static_cast<long>(at),
                std::min(kFlashPageBytes, setup_.flash.size() - at), out.begin() + 4);
  }
  return out;
}

Bytes SimulatedKq::FlashDump(int pages) const {
  Bytes out;
  AppendLe32(out, static_cast<std::uint32_t>(pages));
  const std::size_t size = static_cast<std::size_t>(pages) * kFlashPageBytes;
  out.resize(4 + size, 0);
  std::copy_n(setup_.flash.begin(), std::min(size, setup_.flash.size()), out.begin() + 4);
  return out;
}

void SimulatedKq::Advance(std::uint64_t ms) {
  // The host's sleep on the fake clock takes no time, and a real unit's
  // data take some to come: a host thread at real-time priority that only
  // polls and sleeps would otherwise never give up its core, and on a small
  // machine starve every other thread (the test's own among them).
  std::this_thread::sleep_for(std::chrono::microseconds(kHostYieldMicros));
  const std::size_t pending = sim::ftdi::StateOf(bridge_, 0).pendingToHost;
  Bytes out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!heldCapture_.empty()) {
      if (ms < heldForMs_) {
        heldForMs_ -= ms;
      } else {
        out = LimitData(std::exchange(heldCapture_, {}));
      }
    }
    // A cut data channel lets nothing more out: nothing is made for it.
    if ((streaming_ || looping_) && pending < kStreamBacklogBytes && dataBytesLeft_ != 0) {
      const double produced = signal_.SampleRate() * kSampleBytes * static_cast<double>(ms) / 1000.0;
      const std::size_t room = kStreamBacklogBytes - pending;
      const std::size_t bytes = std::min(room, static_cast<std::size_t>(produced));
      Bytes more;
      if (streaming_) {
        RenderStream(bytes, more);
      } else {
        while (more.size() < bytes) RenderLoopSlot(more);
      }
      more = LimitData(std::move(more));
      out.insert(out.end(), more.begin(), more.end());
    }
  }
  if (!out.empty()) sim::ftdi::SendToHost(bridge_, 0, out);
}

std::vector<SlipFrame> SimulatedKq::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

std::vector<std::uint8_t> SimulatedKq::Wire() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wire_;
}

void SimulatedKq::ClearFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
  wire_.clear();
}

int SimulatedKq::BadRegisterWords() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return badWords_;
}

double SimulatedKq::LoHz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.LoHz();
}

int SimulatedKq::Decimation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.Decimation();
}

double SimulatedKq::SampleRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.SampleRate();
}

int SimulatedKq::BadFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return badFrames_;
}

int SimulatedKq::AttenIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.AttenIndex();
}

int SimulatedKq::IFIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.IFIndex();
}

int SimulatedKq::FirstLOPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_.FirstLOPath();
}

BroadbandDetector SimulatedKq::Detector() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return detector_;
}

bool SimulatedKq::Streaming() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streaming_ || looping_;
}

void SimulatedKq::AnswerReplies(int replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  repliesLeft_ = replies;
}

void SimulatedKq::ShortenReplies(int bytes, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  replyBytes_ = bytes;
  shortRepliesLeft_ = count;
}

int SimulatedKq::FaultsActed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faultsActed_;
}

void SimulatedKq::SetStreamHeader(std::uint32_t word) {
  std::lock_guard<std::mutex> lock(mutex_);
  streamHeader_ = word;
}

void SimulatedKq::LimitDataBytes(long bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataBytesLeft_ = bytes;
}

void SimulatedKq::LoseDataBytes(long bytes, long after) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytesToLose_ = bytes;
  bytesBeforeLoss_ = after;
}

void SimulatedKq::DelayCaptureData(std::uint64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  captureDelayMs_ = ms;
}

namespace {

// Channel A's far side: it only sends, and tops a free-running stream up as
// the host reads.
class DataChannelSide : public sim::ftdi::ChannelModel {
 public:
  explicit DataChannelSide(std::shared_ptr<SimulatedKq> unit) : unit_(std::move(unit)) {}
  void Receive(const std::uint8_t*, std::size_t, Bytes&) override {}
  void HostReading(std::size_t queued, Bytes& toHost) override { unit_->TopUpFreeRunningStream(queued, toHost); }

 private:
  std::shared_ptr<SimulatedKq> unit_;
};

}  // namespace

void SimulatedKq::SetFreeRunningStream(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  freeRunning_ = on;
}

void SimulatedKq::TopUpFreeRunningStream(std::size_t queued, Bytes& toHost) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!freeRunning_ || !streaming_ || queued >= kStreamBacklogBytes) return;
  std::size_t room = kStreamBacklogBytes - queued;
  // A cut data channel lets nothing more out: render only what it passes.
  if (dataBytesLeft_ >= 0) room = std::min(room, static_cast<std::size_t>(dataBytesLeft_));
  if (room == 0) {
    ++faultsActed_;  // a stream the host waits for, held back
    return;
  }
  Bytes out;
  RenderStream(room, out);
  out = LimitData(std::move(out));
  toHost.insert(toHost.end(), out.begin(), out.end());
}

Unit AttachKq(KqSetup setup) {
  Unit unit;
  const std::string serial = setup.serial;
  unit.model = std::make_shared<SimulatedKq>(std::move(setup));
  sim::ftdi::BridgeSetup bridge;
  bridge.productId = 0x6010;
  bridge.manufacturer = "Vantrel";
  bridge.product = "Vantrel";
  bridge.serial = serial;
  // Channel A only sends; every command arrives on channel B.
  bridge.channels = {std::make_shared<DataChannelSide>(unit.model), unit.model};
  unit.bridge = sim::ftdi::AttachBridge(std::move(bridge));
  unit.model->SetBridge(unit.bridge);
  return unit;
}

}  // namespace sim::kq
