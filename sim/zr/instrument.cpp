#include "sim/zr/instrument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/zr/fullband_segment.h"

namespace sim::zr {
namespace {

constexpr const char* kInstrumentSource = "sim_zr_instrument";

constexpr std::size_t kInstrumentSamplesPerBlock = 2048;
// 250 MHz clock ticks per sample at the base rates: 50 MS/s and 61.44 MS/s.
constexpr double kTicksPerNativeSample = 5.0;
constexpr double kTicksPerLteSample = 250.0 / 61.44;
constexpr double kTicksPerNetworkedSample = 250.0 / 200.0;
constexpr double kTicksPerNetworkedLteSample = 250.0 / 122.88;
// A 16-bit NCO word is the top 10 bits of the networked units' 56-bit phase
// increment, which the tuning registers hold shifted left by 8.
constexpr int kNcoWordToTuningWordShift = 56 - 10 + 8;

// Registers whose writes the instrument acts on beyond storing them.
constexpr std::uint16_t kTuningHighRegister = 0x022;
constexpr std::uint16_t kTuningLowRegister = 0x023;
constexpr std::uint16_t kDdrLengthRegister = 0x026;
constexpr std::uint16_t kReferencesRegister = 0x02E;
// Writes starting in this range program the LO and RF parts of the front end.
constexpr std::uint16_t kFirstFrontEndRegister = 0x100;
constexpr std::uint16_t kLastFrontEndRegister = 0x19F;

// Baseband has no LO, but bit 3 of the IF filter's mode word (LO step 3's
// path) routes it through the converter's 125 MHz offset: a stream is then
// centred as a 125 MHz LO would centre it.
constexpr std::uint32_t kIFOffsetPathBit = 1u << 3;
constexpr double kIFOffsetPathHz = 125e6;

double StreamLOHz(const sim::zr::DecodedLO& lo, std::uint32_t ifMode) {
  return lo.baseband && (ifMode & kIFOffsetPathBit) != 0 ? kIFOffsetPathHz : lo.loHz;
}

// Sub-argument bits of the streaming word (0x13) above the decimation.
constexpr std::uint8_t kStreamDecimationMask = 0x0F;
constexpr std::uint8_t kStreamLteRates = 0x10;
constexpr std::uint8_t kStreamHiResTuning = 0x20;

// FX3 sub-commands: the run program refreshes the aux block's sensor data on
// 0x53; the others belong to the boot program and carry payloads to skip.
constexpr std::uint8_t kFx3StoreSensorData = 0x53;
constexpr std::size_t kStoreSensorDataPayloadWords = 6;
constexpr std::uint8_t kFx3WriteFlashPage = 0xFE;
constexpr std::size_t kWriteFlashPayloadWords = 256;
constexpr std::uint8_t kFx3Unload = 0xFA;
constexpr std::size_t kUnloadPayloadWords = 31;

// The rails of the two monitor channels the sensors do not set (volts).
constexpr double kMonitor66Volts = 3.3;
constexpr double kMonitor68Volts = 1.8;

// The front-end record keeps the newest writes only: far more than the words of
// one tuning step, which is all the decoder needs.
constexpr std::size_t kFrontEndWordsKept = 16384;

std::uint16_t Millivolts(double value, double scale) {
  return static_cast<std::uint16_t>(std::lround(value * 1000.0 / scale));
}

}  // namespace

Instrument::Instrument(const InstrumentOptions& options)
    : InstrumentConditions(options.sensors),
      zr90_(options.zr90),
      networked_(options.networked),
      firmware_(options.firmware) {
  ALWAYS_ASSERT(kInstrumentSource, firmware_.revision != 0);
}

PacketSummary Instrument::Execute(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out) {
  std::lock_guard lock(mutex_);
  PacketSummary summary;
  WordReader words(packet);
  while (!words.AtEnd()) RunWord(words.Next(), words, out, summary);
  unhandledWords_ += static_cast<std::uint64_t>(summary.unhandledWords);
  return summary;
}

void Instrument::RunWord(std::uint32_t word, WordReader& words, std::vector<std::uint8_t>& out,
                         PacketSummary& summary) {
  const std::uint8_t opcode = Opcode(word);
  switch (opcode) {
    case 0x00:  // wait; the NOP word waits one clock
      if (SubArgument(word) != 0) break;
      clock_ += Argument(word);
      return;
    case 0x01:  // system reset, power down, power on: no state of the model
    case 0x02:
    case 0x03:
    case 0x15:  // the fast sweep's FFT of the current tuning (sim/zr/signal_synth.h)
      clock_ += fastSweep_.Compute(registers_, scene_, DecodeLO().loHz, clock_);
      return;
    case 0x18:  // custom module start: its fetches carry the data
      return;
    case 0x12:  // a full-band capture: its segment fetches carry the data
      ++fullBandCaptures_;
      return;
    case 0x04:
      if (WriteRegisters(word, words)) return;
      // A count beyond the packet's end: the rest is no command stream.
      summary.unhandledWords += 1 + static_cast<int>(words.Remaining());
      words.Skip(words.Remaining());
      return;
    case 0x13:
      StartStreaming(word);
      return;
    case 0x10:
      clock_ += realTime_.ComputeFrame(registers_, scene_, DecodeLO().loHz);
      return;
    case 0x11:
      realTime_.SelectFrameSegment(SubArgument(word));
      return;
    case 0x20:
    case 0x21: {
      if (faults_.stopsAnswering) return;
      const std::span<std::uint8_t, kBlockBytes> block(NewBlock(out), kBlockBytes);
      if (opcode == 0x20) {
        realTime_.WriteTraceSegment(SubArgument(word), block);
      } else {
        realTime_.WriteFrameSegment(block);
      }
      ++summary.dataBlocks;
      return;
    }
    case 0x16:
      ddrBlock_ = word & 0xFFFFFF;
      return;
    case 0x17:
      CaptureDdr(word);
      return;
    case 0x22:
    case 0x23:
    case 0x25:
    case 0x26:
      if (faults_.stopsAnswering) return;
      SendData(word, out);
      ++summary.dataBlocks;
      return;
    case 0x28:
      if (faults_.stopsAnswering) return;
      for (int i = 0; i < Argument(word); ++i) SendData(word, out);
      summary.dataBlocks += Argument(word);
      return;
    case 0x24:
      if (faults_.stopsAnswering) return;
      SendAux(out);
      ++summary.auxBlocks;
      return;
    case kFx3Opcode:
      switch (SubArgument(word)) {
        case kFx3StoreSensorData:
          words.Skip(std::min(kStoreSensorDataPayloadWords, words.Remaining()));
          return;
        case kFx3WriteFlashPage:
          words.Skip(std::min(kWriteFlashPayloadWords, words.Remaining()));
          break;
        case kFx3Unload:
          words.Skip(std::min(kUnloadPayloadWords, words.Remaining()));
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  ++summary.unhandledWords;
}

bool Instrument::WriteRegisters(std::uint32_t header, WordReader& words) {
  const std::size_t count = SubArgument(header);
  if (count > words.Remaining()) return false;
  std::array<std::uint32_t, 256> write;
  write[0] = header;
  for (std::size_t i = 1; i <= count; ++i) write[i] = words.Next();
  const std::uint16_t first = Argument(header);
  for (std::size_t i = 0; i < count && first + i < registers_.size(); ++i) {
    registers_[first + i] = write[1 + i];
  }
  if (first >= kFirstFrontEndRegister && first <= kLastFrontEndRegister) {
    RecordFrontEndWrite(std::span(write.data(), count + 1));
  }
  return true;
}

void Instrument::StartStreaming(std::uint32_t word) {
  const std::uint8_t sub = SubArgument(word);
  streaming_ = {};
  streaming_.decimation = sub & kStreamDecimationMask;
  if (streaming_.decimation == 0) return;
  streaming_.lteRates = (sub & kStreamLteRates) != 0;
  streaming_.hiResTuning = (sub & kStreamHiResTuning) != 0;
  streaming_.ncoWord = Argument(word);
  if (streaming_.hiResTuning) {
    streaming_.tuningWord = static_cast<std::uint64_t>(registers_[kTuningHighRegister]) << 32 |
                            registers_[kTuningLowRegister];
  }
  const double loHz = StreamLOHz(zr90_ ? sim::zr::DecodeZR90LO(frontEndWords_) : sim::zr::DecodeZR80LO(frontEndWords_),
                                 registers_[FastSweepSynth::kIFModeRegister]);
  const std::uint64_t tuningWord = (networked_ && !streaming_.hiResTuning)
                                       ? std::uint64_t{streaming_.ncoWord} << kNcoWordToTuningWordShift
                                       : streaming_.tuningWord;
  iqStream_.Start({streaming_.decimation, streaming_.lteRates, networked_ || streaming_.hiResTuning,
                   streaming_.ncoWord, tuningWord, loHz},
                  clock_);
}

void Instrument::CaptureDdr(std::uint32_t word) {
  // Bits 31-30 of the length register select the DDR's test patterns in place
  // of samples: 10 counting, 11 its complement.
  switch (registers_[kDdrLengthRegister] >> 30) {
    case 2: ddrPattern_ = DdrPattern::kCounting; break;
    case 3: ddrPattern_ = DdrPattern::kComplement; break;
    default:
      ddrPattern_ = DdrPattern::kSamples;
      // The DDR's 0 Hz sits 125 MHz (the IF) below the LO.
      segmented_.Request(word & 0xFFFFFF, registers_, clock_, DecodeLO().loHz - 125e6);
      break;
  }
}

void Instrument::SendData(std::uint32_t word, std::vector<std::uint8_t>& out) {
  const std::uint8_t opcode = Opcode(word);
  std::uint8_t* block = NewBlock(out);
  if (opcode == 0x22) {
    RenderFullBandSegment(fullBandCaptures_, SubArgument(word), std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes));
  }
  if (opcode == 0x25) fastSweep_.WriteSegment(SubArgument(word), std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes));
  if (opcode == 0x26 && ddrPattern_ == DdrPattern::kSamples) {
    segmented_.RenderBlock(ddrBlock_, scene_, IQStreamSynth::kFullScaleDbm,
                           std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes));
  }
  if (opcode == 0x28) custom_.RenderBlock(std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes));
  if (opcode == 0x26 && ddrPattern_ != DdrPattern::kSamples) {
    // Word g of the DDR counts from the memory's start: 0 for the first two
    // words, then g - 1 (or its complement).
    const std::uint32_t first = ddrBlock_ * static_cast<std::uint32_t>(kBlockBytes / 4);
    // A check reads the whole memory: a plain loop over a raw pointer stays
    // cheap in the lightly optimised sanitizer builds.
    std::array<std::uint32_t, kBlockBytes / 4> words;
    std::uint32_t* pattern = words.data();
    const std::uint32_t flip = ddrPattern_ == DdrPattern::kCounting ? 0u : ~0u;
    for (std::uint32_t k = 0; k < words.size(); ++k) {
      const std::uint32_t g = first + k;
      pattern[k] = (g < 2 ? 0 : g - 1) ^ flip;
    }
    StoreWords(block, words);
  }
  // Other blocks stay silent (zero samples, or the lowest level) until the data
  // generator renders the scene.
  const double baseTicks = networked_ ? (streaming_.lteRates ? kTicksPerNetworkedLteSample : kTicksPerNetworkedSample)
                                      : (streaming_.lteRates ? kTicksPerLteSample : kTicksPerNativeSample);
  const double ticksPerSample = baseTicks * std::max(streaming_.decimation, 1);
  clock_ += static_cast<std::uint64_t>(std::llround(kInstrumentSamplesPerBlock * ticksPerSample));
  sampleCounter_ = static_cast<std::uint32_t>(clock_);
  // A stream runs without gaps whatever else the unit executes.
  if (opcode == 0x23 && streaming_.decimation != 0) {
    sampleCounter_ = static_cast<std::uint32_t>(iqStream_.Render(scene_, std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes)));
    modulated_.AddTo(std::span<std::uint8_t, kBlockBytes>(block, kBlockBytes), iqStream_.TunedFrequency(),
                     250e6 / iqStream_.TicksPerSample(), IQStreamSynth::kFullScaleDbm);
  }
}

void Instrument::SendAux(std::vector<std::uint8_t>& out) {
  // A unit whose capture memory hangs: its segments never end.
  if (!faults_.segmentsNeverFinish) clock_ = segmented_.AdvanceForAux(clock_);
  gps_.Advance(clock_);
  AuxFields f;
  f.magic = faults_.badAuxMagic ? ~kAuxMagic : kAuxMagic;
  f.statusWord = firmware_.revision;
  f.auxCounter = static_cast<std::uint32_t>(clock_);
  f.triggerWriteIndex = triggerWriteIndex_;
  f.sampleCounter = sampleCounter_;
  f.statusFlags = (faults_.jesdNeverLocks ? kStatusJesdNotReady : 0) | faults_.statusFlags;
  gps_.Fill(f);
  // The timebase DAC the unit uses is the one the host last set (bits 31-16 of
  // the references register).
  f.timebaseDac = static_cast<std::uint16_t>(registers_[kReferencesRegister] >> 16);
  f.fpgaTemperatureRaw = FpgaTemperatureRaw(sensors_.fpgaCelsius);
  f.monitorMillivolts = {Millivolts(sensors_.supplyVolts, 11.0), Millivolts(kMonitor66Volts, 5.0),
                         Millivolts(kMonitor68Volts, 1.0), Millivolts(sensors_.supplyAmps, 2.0)};
  f.firmwareMinor = firmware_.minor;
  f.firmwareMajor = firmware_.major;
  const std::uint16_t board = TemperatureSensorWord(sensors_.rfBoardCelsius);
  f.temperatureSensor76 = board;
  f.temperatureSensors = {board, board, board, board};
  f.triggerRing = triggerRing_;
  const std::span<std::uint8_t, kAuxBlockBytes> block(NewBlock(out), kAuxBlockBytes);
  WriteAuxBlock(f, block);
  segmented_.FillAux(block);
}

std::uint8_t* Instrument::NewBlock(std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + kBlockBytes);
  return out.data() + start;
}

void Instrument::RecordFrontEndWrite(std::span<const std::uint32_t> write) {
  frontEndWords_.insert(frontEndWords_.end(), write.begin(), write.end());
  loDecoded_ = false;
  if (frontEndWords_.size() <= kFrontEndWordsKept) return;
  // Drop the older half, cutting at the start of a write.
  std::size_t cut = 0;
  while (cut < frontEndWords_.size() / 2) cut += 1 + SubArgument(frontEndWords_[cut]);
  frontEndWords_.erase(frontEndWords_.begin(), frontEndWords_.begin() + static_cast<std::ptrdiff_t>(cut));
}

void Instrument::Restart() {
  std::lock_guard lock(mutex_);
  std::fill(registers_.begin(), registers_.end(), 0u);
  streaming_ = {};
  fastSweep_.Reset();
  ddrPattern_ = DdrPattern::kSamples;
  ddrBlock_ = 0;
  segmented_.Restart();
  custom_.Restart();
  fullBandCaptures_ = 0;
  frontEndWords_.clear();
  loDecoded_ = false;
}

void Instrument::SetScene(SignalScene scene) {
  std::lock_guard lock(mutex_);
  scene_ = std::move(scene);
}

void Instrument::GateStreamTonesFrom(std::optional<std::uint64_t> clock) {
  std::lock_guard lock(mutex_);
  iqStream_.GateTonesFrom(clock);
  segmented_.GateTonesFrom(clock);
}

void Instrument::SetModulatedCarrier(std::optional<ModulatedCarrier> carrier) {
  std::lock_guard lock(mutex_);
  modulated_.Set(carrier);
}

std::uint64_t Instrument::StartTriggeredBurstAhead(std::uint64_t ticksAhead) {
  std::lock_guard lock(mutex_);
  const std::uint64_t tick = clock_ + ticksAhead;
  iqStream_.GateTonesFrom(tick);
  segmented_.GateTonesFrom(tick);
  AddTriggerLocked(static_cast<std::uint32_t>(tick));
  return tick;
}

void Instrument::AddTrigger(std::uint32_t clockCount) {
  std::lock_guard lock(mutex_);
  AddTriggerLocked(clockCount);
}

void Instrument::AddTriggerLocked(std::uint32_t clockCount) {
  triggerRing_[triggerWriteIndex_] = clockCount;
  // The same edge may end a segmented capture's wait; the count names a tick
  // of the clock's current 2^32 period.
  segmented_.AddExternalTrigger((clock_ & ~std::uint64_t{0xFFFFFFFF}) | clockCount);
  triggerWriteIndex_ = (triggerWriteIndex_ + 1) % kTriggerRingEntries;
}

std::uint32_t Instrument::Register(std::uint16_t address) const {
  std::lock_guard lock(mutex_);
  return registers_[address];
}

StreamingState Instrument::Streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

std::uint64_t Instrument::Clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

std::uint64_t Instrument::UnhandledWords() const {
  std::lock_guard lock(mutex_);
  return unhandledWords_;
}

sim::zr::DecodedLO Instrument::TunedLO() const {
  std::lock_guard lock(mutex_);
  return DecodeLO();
}

const sim::zr::DecodedLO& Instrument::DecodeLO() const {
  if (!loDecoded_) {
    lo_ = zr90_ ? sim::zr::DecodeZR90LO(frontEndWords_) : sim::zr::DecodeZR80LO(frontEndWords_);
    loDecoded_ = true;
  }
  return lo_;
}

std::uint64_t Instrument::RealTimeFrames() const {
  std::lock_guard lock(mutex_);
  return realTime_.Frames();
}

}  // namespace sim::zr
