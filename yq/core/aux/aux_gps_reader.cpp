#include "yq/core/aux/aux_gps_reader.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "instrument/text/nmea.h"
#include "instrument/text/nmea_text_copy.h"
#include "instrument/base/system_time.h"
#include "yq/core/model/sampling.h"

namespace yq {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// Nanoseconds of a signed tick difference, to the nearest.
int64_t TicksToNanos(int64_t ticks) {
  return static_cast<int64_t>(std::floor(static_cast<double>(ticks) * kTickNanos + 0.5));
}

// The unit's tick counter has 52 bits and wraps; every tick count a block
// reports is a reading of it.
constexpr int kTickCounterBits = 52;

// b - a of two of the unit's tick counts, modulo the counter's range and read
// as signed: a block's data may lie before the PPS edge its block reports.
// Bounded by half the counter's range whatever a damaged block holds, so the
// times made from it stay within what a time stamp can hold.
int64_t TickDifference(uint64_t b, uint64_t a) {
  constexpr int kSpareBits = 64 - kTickCounterBits;
  return static_cast<int64_t>((b - a) << kSpareBits) >> kSpareBits;
}

}  // namespace

void AuxGPSReader::Configure(int decimation) {
  std::lock_guard lock(mutex_);
  delay_ = aux::PipelineDelayTicks(decimation);
}

void AuxGPSReader::Update(const AuxData& block) {
  if (block.magic != aux::kMagic) return;
  std::lock_guard lock(mutex_);
  disciplined_ = (block.statusWord & aux::kDisciplined) != 0;
  const auto sequence = static_cast<int>(aux::PpsSequence(block.nmeaRingState));

  if (sequence != lastPpsSequence_) {
    lastPpsSequence_ = sequence;
    ppsTicks_ = block.ppsTicks;
    CopyRing(block, aux::RingReadIndex(block.nmeaRingState), aux::RingWriteIndex(block.nmeaRingState));
    ParseText();
    ++updateCount_;
  } else if (valid_ && block.TickCounter() - ppsTicks_ >= kPpsTimeoutTicks) {
    // The receiver stopped sending edges: keep what the ring holds for the
    // caller to see, and stop believing the last fix.
    CopyWholeRing(block);
    Invalidate();
  }

  if (valid_) {
    TimeFromPps(block);
  } else {
    TimeFromReference(block);
  }
}

void AuxGPSReader::CopyRing(const AuxData& block, uint32_t from, uint32_t to) {
  textLength_ = 0;
  for (uint32_t word = from; word != to; word = (word + 1) % aux::kNmeaRingWords) {
    std::memcpy(text_.data() + textLength_, &block.nmeaRing[word], 4);
    textLength_ += 4;
  }
  text_[static_cast<size_t>(textLength_)] = '\0';
}

void AuxGPSReader::CopyWholeRing(const AuxData& block) {
  std::memcpy(text_.data(), block.nmeaRing, aux::kNmeaRingBytes);
  textLength_ = aux::kNmeaRingBytes;
  text_[static_cast<size_t>(textLength_)] = '\0';
}

void AuxGPSReader::ParseText() {
  if (const std::optional<instrument::nmea::RmcFix> fix = instrument::nmea::FindRMC(Text())) {
    if (!fix->active) {
      Invalidate();
    } else {
      valid_ = true;
      if (fix->position) {
        report_.latitude = fix->position->latitude;
        report_.longitude = fix->position->longitude;
      }
      if (fix->utcSeconds) {
        const int64_t edgeSeconds = *fix->utcSeconds + 1;
        ppsUtcNanos_ = edgeSeconds * kNanosPerSecond;
        report_.timestamp = edgeSeconds;
      }
    }
  }
  instrument::nmea::UpdateAltitudeFromGGA(Text(), report_.altitude);
}

void AuxGPSReader::Invalidate() {
  valid_ = false;
  report_ = {};
}

void AuxGPSReader::TimeFromPps(const AuxData& block) {
  const int64_t ticks = TickDifference(block.blockTicks, ppsTicks_) + delay_;
  currentNanos_ = referenceNanos_ = ppsUtcNanos_ + TicksToNanos(ticks);
  referenceTicks_ = block.blockTicks;
  referenceSet_ = true;
}

void AuxGPSReader::TimeFromReference(const AuxData& block) {
  if (referenceSet_) {
    currentNanos_ = referenceNanos_ + TicksToNanos(TickDifference(block.blockTicks, referenceTicks_));
    return;
  }
  currentNanos_ = referenceNanos_ = static_cast<int64_t>(instrument::GetEpochNanos());
  referenceTicks_ = block.blockTicks;
  referenceSet_ = true;
}

bool AuxGPSReader::IsGPSDataValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

bool AuxGPSReader::IsGPSDataValidAndDisciplined() const {
  std::lock_guard lock(mutex_);
  return valid_ && disciplined_;
}

int64_t AuxGPSReader::GetLockedIQTime() const {
  std::lock_guard lock(mutex_);
  return currentNanos_;
}

YqStatus AuxGPSReader::Query(YqBool* updated, GPSInfo* info, char* nmea, int* nmeaLen) {
  std::lock_guard lock(mutex_);
  if (updated != nullptr) *updated = updateCount_ != queriedCount_ ? yqTrue : yqFalse;
  if (info != nullptr) *info = report_;
  instrument::CopyNmeaText(Text(), nmea, nmeaLen);
  queriedCount_ = updateCount_;
  return yqNoError;
}

}  // namespace yq
