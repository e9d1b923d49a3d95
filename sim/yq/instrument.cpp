/*
 * Runs the unit's command words one at a time against a simulated 122.88 MHz clock. Settings go
 * into commands_, while a fetch word appends data packets and aux blocks to out, with one entry in
 * ticks for each giving the clock time it took. Data packets move the clock on, and aux blocks
 * report the state at that moment, including GPS edges and triggers. Public methods take the
 * mutex; RunWord and the private steps below it rely on the caller holding it.
 */
#include "sim/yq/instrument.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace sim::yq {
namespace {

using sim::Opcode;

constexpr std::uint32_t kOperandMask = 0xFFFFFF;
constexpr std::uint64_t kTicksPerSample = 2;  // 122.88 MHz clock, 61.44 MS/s converter

bool IsFrontEndOpcode(std::uint8_t op) {
  switch (op) {
    case 0x11:
    case 0x20:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x2A:
    case 0x2C:
    case 0x3F:
      return true;
    default:
      return false;
  }
}

// The sum is formed as an int and clamped, so a sample near full scale saturates instead of
// wrapping to the other sign.
std::int16_t WithOffset(std::int16_t value) {
  return static_cast<std::int16_t>(std::clamp(value + kConverterOffset, -32768, 32767));
}

// Converts to counts of `unit`, rounded to nearest and held to 16 bits: 12 V at 0.00553 V per
// count becomes 2170, and a negative value becomes 0.
std::uint16_t Scaled(double value, double unit) {
  return static_cast<std::uint16_t>(std::clamp(std::lround(value / unit), 0L, 0xFFFFL));
}

}  // namespace

Instrument::Instrument(const FirmwareVersion& firmware, const Sensors& sensors)
    : InstrumentConditions(sensors), firmware_(firmware), source_(std::make_shared<SilentSource>()) {}

void Instrument::Execute(std::uint32_t word, std::vector<std::uint8_t>& out,
                         std::vector<std::uint64_t>& ticks) {
  std::lock_guard lock(mutex_);
  RunWord(word, out, ticks);
}

void Instrument::RunWord(std::uint32_t word, std::vector<std::uint8_t>& out,
                         std::vector<std::uint64_t>& ticks) {
  const std::uint8_t op = Opcode(word);
  const std::uint32_t operand = word & kOperandMask;
  // Front-end words are not interpreted here: they are logged in order, and the sample source gets
  // the log with each block.
  if (IsFrontEndOpcode(op)) {
    commands_.frontEndWords.push_back(word);
    return;
  }
  if (op >= 0x40 && op <= 0x7F) {
    // The low five bits pick the tap: opcode 0x63 sets tap 3 of firQ.
    auto& taps = op < 0x60 ? commands_.firI : commands_.firQ;
    taps[op & 0x1F] = static_cast<std::int16_t>(word & 0xFFFF);
    return;
  }
  switch (op) {
    // Accepted without effect, and not counted as unhandled.
    case 0x00:
    case 0x01:
    case 0x14:
      return;
    case 0x10:
      // Passes time without output, by up to 16777215 ticks, about 0.137 s.
      clock_ += operand;
      return;
    case 0x26:
      commands_.gpioWord = word;
      return;
    case 0x27:
      commands_.uartBytes.push_back(static_cast<std::uint8_t>(word));
      return;
    case 0x28:
      GpsHalfWord(false, static_cast<std::uint16_t>(word));
      return;
    case 0x29:
      GpsHalfWord(true, static_cast<std::uint16_t>(word));
      return;
    case 0x2D:
      // The sense is inverted: operand 0 selects the external reference.
      commands_.externalReference = operand == 0;
      return;
    case 0x2E:
      commands_.timebaseDac = static_cast<std::uint16_t>(word);
      return;
    case 0x2F:
      commands_.gpsTimebaseUpdate = (operand & 1) != 0;
      return;
    case 0x30: {
      const std::uint32_t select = operand;
      // Leaves the switch to be counted as unhandled, with the stream state untouched. Selects 0
      // to 3 give decimations 1, 1, 2 and 4.
      if (select > 3) break;
      commands_.streaming = true;
      // 0: the full-band capture, at the full rate like 1.
      commands_.hwDecimation = select == 0 ? 1 : 1 << (select - 1);
      return;
    }
    case 0x31:
      Fetch(word, out, ticks);
      return;
    case 0x32:
      commands_.streaming = false;
      commands_.hwDecimation = 1;
      return;
    default:
      break;
  }
  ++unhandledWords_;
}

// 0x31000204 asks for 4 data packets and 2 aux blocks. The data goes first, so the aux blocks
// carry the clock as it stands after it. A fetch is counted even when the fault suppresses the
// answer.
void Instrument::Fetch(std::uint32_t word, std::vector<std::uint8_t>& out,
                       std::vector<std::uint64_t>& ticks) {
  const int dataPackets = static_cast<int>(word & 0xFF);
  const int auxBlocks = static_cast<int>((word >> 8) & 0x7);
  ++sent_.fetchWords;
  if (dataPackets == 0) ++sent_.auxOnlyFetches;
  if (faults_.stopsAnswering) return;
  for (int i = 0; i < dataPackets; ++i) SendData(out, ticks);
  for (int i = 0; i < auxBlocks; ++i) SendAux(out, ticks);
}

void Instrument::SendData(std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks) {
  SampleBlock block;
  // Taken before the clock moves, so it marks the packet's first sample.
  block.firstTick = clock_;
  block.hwDecimation = commands_.hwDecimation;
  block.streaming = commands_.streaming;
  block.frontEndWords = commands_.frontEndWords;
  block.runs = runs_;
  source_->Fill(block, samples_);

  // The packet's words are little-endian, as this host's: the samples go out
  // in one copy rather than byte by byte. The offset is added in a local
  // array between two copies: a thread sanitizer checks each copy once,
  // where it would check every load and store in the member buffer.
  static_assert(std::endian::native == std::endian::little);
  static_assert(2 * kSamplesPerPacket * sizeof(std::int16_t) == kPacketBytes);
  std::array<std::int16_t, 2 * kSamplesPerPacket> values;
  std::copy(samples_.begin(), samples_.end(), values.begin());
  for (std::int16_t& value : values) value = WithOffset(value);
  // The old size is kept as an offset, since resize may move the buffer and invalidate pointers
  // into it.
  const std::size_t at = out.size();
  out.resize(at + kPacketBytes);
  std::memcpy(out.data() + at, values.data(), kPacketBytes);
  // Each output sample spans 2 ticks times the decimation, so 8 ticks at decimation 4.
  const std::uint64_t duration =
      kSamplesPerPacket * kTicksPerSample * static_cast<std::uint64_t>(commands_.hwDecimation);
  clock_ += duration;
  ticks.push_back(duration);
  ++sent_.dataPackets;
}

void Instrument::SendAux(std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks) {
  // Runs first, so that a PPS edge crossed by the data just sent already shows in this block.
  gps_.Advance(clock_);
  AuxFields fields;
  if (faults_.badAuxMagic) fields.magic = kAuxMagic ^ 1u;
  fields.firmwareRevision = firmware_.revision;
  fields.firmwareMajor = firmware_.major;
  fields.firmwareMinor = firmware_.minor;
  fields.tickCounter = clock_;
  fields.blockTicks = clock_;
  // A future trigger is held back until the clock plus the pipeline time has passed it. Once
  // latched, it repeats in each later block until another replaces it.
  if (pendingTrigger_ && *pendingTrigger_ < clock_ + PipelineTicks(commands_.hwDecimation)) {
    triggerTicks_ = *pendingTrigger_;
    pendingTrigger_.reset();
  }
  fields.triggerTicks = triggerTicks_;
  fields.timebaseDac = commands_.timebaseDac;
  if (faults_.noDithering) fields.statusWord |= kStatusNoDithering;
  if (faults_.adcOverflow) fields.statusWord |= kStatusAdcOverflow;
  if (faults_.dataLost) fields.statusWord |= kStatusDataLost;
  fields.supplyVoltage = Scaled(sensors_.supplyVolts, 0.00553);
  fields.supplyCurrent = Scaled(sensors_.supplyAmps, 0.002);
  fields.fanReading = Scaled(sensors_.fanReading, 0.078125);
  fields.fanSetPoint = static_cast<std::uint16_t>(fanSetPoint_);
  fields.temperature = TemperatureWord(sensors_.celsius);
  // Comes after the DAC and status fields are set, because a disciplined receiver overrides the
  // DAC and adds its own status bit.
  gps_.Fill(fields);

  const std::size_t at = out.size();
  out.resize(at + kAuxBlockBytes);
  WriteAuxBlock(fields, std::span<std::uint8_t, kAuxBlockBytes>(out.data() + at, kAuxBlockBytes));
  // An aux block takes no clock time, but still gets its entry.
  ticks.push_back(0);
  ++sent_.auxBlocks;
}

// The low half waits for the high half, which sends all four bytes: 0x62B5 then 0x2406 delivers B5
// 62 06 24.
void Instrument::GpsHalfWord(bool high, std::uint16_t half) {
  if (!high) {
    gpsLowHalf_ = half;
    return;
  }
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(gpsLowHalf_), static_cast<std::uint8_t>(gpsLowHalf_ >> 8),
                                static_cast<std::uint8_t>(half), static_cast<std::uint8_t>(half >> 8)};
  gps_.Receive(bytes);
}

// Resets only the command state. The clock, send counts, triggers and GPS receiver carry on, and
// the raised run count reaches the source with each block.
void Instrument::Restart() {
  std::lock_guard lock(mutex_);
  commands_ = CommandState{};
  gpsLowHalf_ = 0;
  ++runs_;
}

void Instrument::SetSampleSource(std::shared_ptr<SampleSource> source) {
  std::lock_guard lock(mutex_);
  // Null selects silence, which keeps source_ valid for SendData to dereference.
  source_ = source ? std::move(source) : std::make_shared<SilentSource>();
}

void Instrument::SetFanSetPoint(std::int16_t sixteenths) {
  std::lock_guard lock(mutex_);
  fanSetPoint_ = sixteenths;
}

// There is one pending slot. A later future trigger replaces the waiting one, and a trigger that
// can be shown at once discards it.
void Instrument::AddTrigger(std::uint64_t ticks) {
  std::lock_guard lock(mutex_);
  if (ticks < clock_ + PipelineTicks(commands_.hwDecimation)) {
    triggerTicks_ = ticks;
    pendingTrigger_.reset();
  } else {
    pendingTrigger_ = ticks;
  }
}

void Instrument::AdvanceClock(std::uint64_t ticks) {
  std::lock_guard lock(mutex_);
  // GPS edges passed here take effect at the next aux block.
  clock_ += ticks;
}

std::uint64_t Instrument::Clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

CommandState Instrument::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

SendCounts Instrument::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::uint64_t Instrument::UnhandledWords() const {
  std::lock_guard lock(mutex_);
  return unhandledWords_;
}

// Returns a copy made under the lock, not the receiver's own reference, which a later command
// could change.
std::array<std::uint8_t, kNav5PayloadBytes> Instrument::GpsNav5Settings() const {
  std::lock_guard lock(mutex_);
  return gps_.Nav5Settings();
}

}  // namespace sim::yq
