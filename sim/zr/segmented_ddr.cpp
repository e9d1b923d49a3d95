/*
 * Models captures of 250 MHz I/Q samples into rings of memory blocks. Request settles a capture's
 * start, trigger and end ticks at once, queued behind the capture before it; AdvanceForAux then
 * moves the clock and counts the captures that have ended, and FillAux reports the counters and
 * records. Samples are made only when RenderBlock reads them: it finds the tick last written at
 * each address and computes noise and tones from that tick, so a block read twice under the same
 * scene is identical. External triggers must be added before the request they are to fire.
 */
#include "sim/zr/segmented_ddr.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/common/command_words.h"

namespace sim::zr {
namespace {

constexpr double kDdrClockHz = 250e6;  // one DDR sample per clock tick

constexpr std::uint16_t kLengthRegister = 0x026;
constexpr std::uint16_t kTriggerRegister = 0x027;
constexpr std::uint16_t kPreBlocksRegister = 0x028;
constexpr std::uint16_t kFftSizeRegister = 0x030;

constexpr std::uint32_t kTriggerTypeShift = 30;
constexpr std::uint32_t kTriggerCountMask = 0x3FFFF;
// Trigger type bits of register 0x027.
constexpr std::uint32_t kImmediate = 0;
constexpr std::uint32_t kExternal = 1;
constexpr std::uint32_t kVideo = 2;
constexpr std::uint32_t kFrequencyMask = 3;

// 262.144 microseconds at the 250 MHz clock.
constexpr std::uint64_t kTicksPerTriggerCount = 65536;
constexpr std::size_t kCountersOffset = 48;
constexpr std::size_t kRecordsOffset = 6144;
// Bit 31 of a record's low word, clear of the 29 address bits.
constexpr std::uint64_t kTimeoutFlag = 1ull << 31;
constexpr std::uint32_t kAddressMask = 0x1FFFFFFF;

// Samples between the trigger sample and the address the unit reports, by
// the trigger path: the unit's documented delays.
std::int64_t TriggerDelay(std::uint32_t type, std::uint32_t fftSize) {
  switch (type) {
    case kImmediate: return 2;
    case kVideo: return 14;
    case kExternal: return -104;
    case kFrequencyMask:
      switch (fftSize) {
        case 512: return 1973;
        case 1024: return 3771;
        case 2048: return 7382;
        case 4096: return 14556;
        case 8192: return 28898;
        case 16384: return 57576;
        default: return 0;
      }
    default: return 0;
  }
}

// Two independent standard normal values that depend only on `tick`.
std::complex<double> NoiseAt(std::uint64_t tick) {
  // The mixing step of SplitMix64. It keeps no state, so samples can be rendered in any order and
  // still agree.
  auto hash = [](std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  };
  // Box-Muller transform. Inputs 2 x tick and 2 x tick + 1 never coincide between ticks, and the
  // lower limit keeps the logarithm finite when the hash gives 0.
  const double u1 = std::max(static_cast<double>(hash(2 * tick) >> 11) * 0x1.0p-53, 1e-300);
  const double u2 = static_cast<double>(hash(2 * tick + 1) >> 11) * 0x1.0p-53;
  return std::polar(std::sqrt(-2.0 * std::log(u1)), 2.0 * std::numbers::pi * u2);
}

std::uint16_t Counts(double x) {
  // The limits are symmetric, so full scale clips alike in both directions.
  const long v = std::clamp(std::lround(x * SegmentedDdr::kFullScaleCounts), -8191l, 8191l);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

}  // namespace

void SegmentedDdr::Request(std::uint32_t firstBlock, std::span<const std::uint32_t> registers, std::uint64_t clock,
                           double centreHz) {
  const std::uint32_t triggerWord = registers[kTriggerRegister];
  const std::uint32_t type = triggerWord >> kTriggerTypeShift;
  const std::uint64_t count = (triggerWord & kTriggerCountMask) + 1;
  const std::uint64_t preBlocks = registers[kPreBlocksRegister];
  const std::int64_t delay = TriggerDelay(type, registers[kFftSizeRegister]);

  Segment s;
  s.firstBlock = firstBlock;
  s.blockCount = (registers[kLengthRegister] & 0x3FFFFFFF) + 1;
  s.centreHz = centreHz;
  // A request made while an earlier capture still runs waits until that one has ended.
  s.startTick = std::max(clock, busyUntil_);
  // Armed once the pre-trigger blocks before the reported address are full.
  const std::int64_t preFill = static_cast<std::int64_t>(preBlocks * kSamplesPerBlock) - delay;
  // A negative delay lengthens the fill, by 104 samples for the external trigger. A delay longer
  // than the pre-trigger blocks makes it negative, which counts as armed at once.
  const std::uint64_t armed = s.startTick + static_cast<std::uint64_t>(std::max<std::int64_t>(preFill, 0));
  // Count 5 with 2 pre-trigger blocks waits 3 x 65536 = 196608 ticks; a count not above the
  // pre-trigger blocks still waits one interval.
  const std::uint64_t timeout = armed + (count > preBlocks ? count - preBlocks : 1) * kTicksPerTriggerCount;

  std::optional<std::uint64_t> trigger;
  if (type == kImmediate) trigger = armed;
  if (type == kExternal) {
    // The list is in order of arrival, so the earliest match has to be searched for. Entries are
    // not used up, but one that fired lies before the start of the next capture and cannot fire
    // that too.
    for (const std::uint64_t t : externalTriggers_) {
      if (t >= armed && t < timeout && (!trigger || t < *trigger)) trigger = t;
    }
  }
  const bool timedOut = !trigger.has_value();
  // Without a trigger the capture still completes, with the timeout as its event. Video and
  // frequency mask requests end this way here.
  s.eventTick = trigger.value_or(timeout);
  // After the reported address the unit fills the ring's blocks beyond the
  // pre-trigger ones but one: the capture and the read-back filter's margin.
  const std::uint64_t ring = std::uint64_t{s.blockCount} * kSamplesPerBlock;
  // Signed, because the pre-trigger blocks may outnumber the ring's. With 8 blocks and 2 before
  // the trigger, 5 are written after it.
  const std::int64_t postBlocks = static_cast<std::int64_t>(s.blockCount) - static_cast<std::int64_t>(preBlocks) - 1;
  const std::int64_t written = delay + std::max<std::int64_t>(postBlocks, 1) * kSamplesPerBlock;
  s.endTick = s.eventTick + static_cast<std::uint64_t>(std::max<std::int64_t>(written, 1));
  // endTick is itself a written sample, so the next capture can start one tick later.
  busyUntil_ = s.endTick + 1;

  const std::uint64_t ringIndex = (s.eventTick - s.startTick) % ring;
  // The remainder of a negative number is negative in C++, hence the second one: ring index 10
  // with delay -104 gives -94, which becomes 94 samples before the ring's end.
  const std::int64_t reported = static_cast<std::int64_t>(s.firstBlock) * kSamplesPerBlock +
                                ((static_cast<std::int64_t>(ringIndex) + delay) % static_cast<std::int64_t>(ring) +
                                 static_cast<std::int64_t>(ring)) % static_cast<std::int64_t>(ring);
  // The high word takes the low 32 bits of the event tick. Slots are reused in turn, so a new
  // request overwrites the oldest record once all are taken.
  records_[requested_ % records_.size()] = (s.eventTick & 0xFFFFFFFFull) << 32 |
                                          (timedOut ? kTimeoutFlag : 0) |
                                          (static_cast<std::uint64_t>(reported) & kAddressMask);
  segments_.push_back(s);
  ++requested_;
}

void SegmentedDdr::AddExternalTrigger(std::uint64_t tick) { externalTriggers_.push_back(tick); }

std::uint64_t SegmentedDdr::AdvanceForAux(std::uint64_t clock) {
  if (finished_ == requested_) return clock;
  // Unfinished captures are the last ones in the list: with 5 requested and 3 finished, the next
  // to end has index 5 - 2 = 3.
  const std::uint64_t nextEnd = segments_[segments_.size() - (requested_ - finished_)].endTick;
  // Steps to the next end or by kPollTicks, whichever is nearer, and never back when that end has
  // already passed.
  const std::uint64_t now = std::max(clock, std::min(clock + kPollTicks, nextEnd));
  while (finished_ < requested_ && segments_[segments_.size() - (requested_ - finished_)].endTick <= now) {
    ++finished_;
  }
  return now;
}

void SegmentedDdr::FillAux(std::span<std::uint8_t, 8192> aux) const {
  // Only the low 8 bits are reported, so 258 requests read as 2.
  StoreWord(&aux[kCountersOffset], (requested_ & 0xFF) << 16 | (finished_ & 0xFF));
  for (std::size_t i = 0; i < records_.size(); ++i) {
    StoreWord(&aux[kRecordsOffset + 8 * i], static_cast<std::uint32_t>(records_[i]));
    StoreWord(&aux[kRecordsOffset + 8 * i + 4], static_cast<std::uint32_t>(records_[i] >> 32));
  }
}

std::optional<std::uint64_t> SegmentedDdr::TickAt(const Segment& s, std::uint64_t address) const {
  const std::uint64_t first = std::uint64_t{s.firstBlock} * kSamplesPerBlock;
  const std::uint64_t ring = std::uint64_t{s.blockCount} * kSamplesPerBlock;
  if (address < first || address >= first + ring) return std::nullopt;
  const std::uint64_t r = address - first;
  const std::uint64_t written = s.endTick - s.startTick + 1;
  // The capture ended before reaching this position, so it left the contents alone.
  if (r >= written) return std::nullopt;
  // The latest write of this ring position.
  return s.startTick + r + (written - 1 - r) / ring * ring;
}

void SegmentedDdr::RenderBlock(std::uint32_t block, const SignalScene& scene, double fullScaleDbm,
                               std::span<std::uint8_t, 8192> out) const {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  const double noiseDbfs = scene.noiseFloorDbmPerHz + 10.0 * std::log10(kDdrClockHz) - fullScaleDbm;
  const double sigma = std::sqrt(std::pow(10.0, noiseDbfs / 10.0) / 2.0);
  for (std::uint32_t k = 0; k < kSamplesPerBlock; ++k) {
    const std::uint64_t address = std::uint64_t{block} * kSamplesPerBlock + k;
    // The latest capture that wrote this address.
    const Segment* writer = nullptr;
    std::optional<std::uint64_t> tick;
    // Searched from the newest capture back, so where rings overlap the later write wins. writer
    // is valid only together with a tick.
    for (auto s = segments_.rbegin(); s != segments_.rend() && !tick; ++s) {
      tick = TickAt(*s, address);
      writer = &*s;
    }
    // Addresses no capture has written stay zero.
    if (!tick) continue;
    std::complex<double> v = sigma * NoiseAt(*tick);
    // The gate holds back the tones until its tick; noise is there throughout.
    if (!gate_ || *tick >= *gate_) {
      for (const Tone& tone : scene.tones) {
        const double amplitude = std::pow(10.0, (tone.levelDbm - fullScaleDbm) / 20.0);
        // The phase comes from the absolute tick, so a tone runs on unbroken across blocks. Whole
        // cycles are removed before the conversion to radians.
        const double cycles =
            std::fmod((tone.frequencyHz - writer->centreHz) / kDdrClockHz * static_cast<double>(*tick), 1.0);
        v += std::polar(amplitude, 2.0 * std::numbers::pi * cycles);
      }
    }
    StoreWord(&out[4 * k], Counts(v.real()) | static_cast<std::uint32_t>(Counts(v.imag())) << 16);
  }
}

// External triggers and the gate are kept; captures, counters and records start over.
void SegmentedDdr::Restart() {
  segments_.clear();
  requested_ = 0;
  finished_ = 0;
  records_ = {};
  busyUntil_ = 0;
}

}  // namespace sim::zr
