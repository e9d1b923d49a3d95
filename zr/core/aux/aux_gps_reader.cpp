#include "zr/core/aux/aux_gps_reader.h"

#include <cstring>
#include <utility>

#include "dsp/scalar.h"
#include "instrument/text/nmea.h"
#include "instrument/text/nmea_text_copy.h"
#include "instrument/base/system_time.h"

namespace zr {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// The locked I/Q time refers to the sample 1024 samples on from the sample
// counter.
constexpr double kSampleCounterLeadSamples = 1024.0;

int64_t HostNow() { return static_cast<int64_t>(instrument::GetEpochNanos()); }

// The whole counter periods (2^34 ns) that a 32-bit counter of 4 ns ticks
// wrapped between two blocks elapsedNanos apart on the host clock, beyond the
// deltaTicks it visibly advanced. Whole periods come off while more than a
// period and a margin of host time remain; what is left counts as one period
// more when it is over half a period while the counter moved by less than a
// quarter of its range, which cannot account for that much time.
int64_t MissedCounterPeriods(int64_t elapsedNanos, uint32_t deltaTicks) {
  constexpr int64_t kPeriodWithMargin = 17500000000;
  constexpr int64_t kHalfPeriod = 8750000000;
  constexpr uint32_t kQuarterRange = 0x3FFFFFFF;
  int64_t periods = 0;
  if (elapsedNanos > kPeriodWithMargin) {
    periods = (elapsedNanos - kPeriodWithMargin + aux::kCounterPeriodNanos - 1) / aux::kCounterPeriodNanos;
    elapsedNanos -= periods * aux::kCounterPeriodNanos;
  }
  if (elapsedNanos > kHalfPeriod && deltaTicks < kQuarterRange) ++periods;
  return periods;
}

// Nanoseconds a counter advanced that moved deltaTicks (modulo 2^32) over
// elapsedNanos of host time.
int64_t CounterAdvanceNanos(int64_t elapsedNanos, uint32_t deltaTicks) {
  return MissedCounterPeriods(elapsedNanos, deltaTicks) * aux::kCounterPeriodNanos +
         kTickNanos * deltaTicks;
}

}  // namespace

void AuxGPSReader::Update(const AuxData& block, bool iqBlock) {
  if (block.magic != aux::kMagic) return;
  std::lock_guard lock(mutex_);
  disciplined_ = (block.statusFlags & aux::kDisciplined) != 0;
  const uint16_t half = block.nmeaFlags & aux::kNmeaWritingHalf1;
  const std::optional<uint16_t> previousHalf = std::exchange(lastNmeaHalf_, half);
  const bool newPpsEdge = ppsCounterSeen_ && *ppsCounterSeen_ != block.ppsCounter;

  if (newPpsEdge) {
    // The receiver sends a second's sentences before the PPS edge that marks
    // the next second, so a new edge is when they are complete.
    if (CopyCompleteHalf(block)) {
      if (ParseRMC()) lastRmcTicks_ = instrument::GetSystemTicks();
      ParseGGA();
    }
    ppsReference_ = gpsValid_ && disciplined_ && hasPLL_ ? smoother_.Smooth(block.ppsCounter)
                                                         : block.ppsCounter;
  } else {
    // The unit switched halves: the text is kept for Query, but parsed only
    // at the next edge.
    if (previousHalf && *previousHalf != half) CopyCompleteHalf(block);
    if (gpsValid_ && instrument::GetSystemTicks() - lastRmcTicks_ > kRmcTimeoutMs) LoseGPS();
  }
  ppsCounterSeen_ = block.ppsCounter;

  if (gpsValid_) {
    UpdateLockedTimes(block);
  } else {
    UpdateHostAnchoredTimes(block, iqBlock);
  }
}

bool AuxGPSReader::CopyCompleteHalf(const AuxData& block) {
  // A half holds 256 words: a longer text is not the unit's, and copying it
  // would run past the half (and past nmeaText_).
  if (block.nmeaLength > aux::kMaxNmeaWords) return false;
  const bool writingHalf1 = (block.nmeaFlags & aux::kNmeaWritingHalf1) != 0;
  const char* complete = block.nmeaHalves[writingHalf1 ? 0 : 1];
  nmeaLength_ = size_t{block.nmeaLength} * 4;
  std::memcpy(nmeaText_.data(), complete, nmeaLength_);
  nmeaText_[nmeaLength_] = '\0';
  ++updateCount_;
  return true;
}

bool AuxGPSReader::ParseRMC() {
  const std::optional<instrument::nmea::RmcFix> fix = instrument::nmea::FindRMC(NmeaText());
  if (!fix) return false;
  if (!fix->active) {
    ForgetFix();
    return false;
  }
  gpsValid_ = true;
  if (fix->position) {
    gpsInfo_.latitude = fix->position->latitude;
    gpsInfo_.longitude = fix->position->longitude;
  }
  if (fix->utcSeconds) {
    // The PPS edge after the sentence marks the next second.
    const int64_t edgeSeconds = *fix->utcSeconds + 1;
    ppsTime_ = edgeSeconds * kNanosPerSecond;
    auxTime_ = auxTime_ % kNanosPerSecond + ppsTime_;
    gpsInfo_.secSinceEpoch = edgeSeconds;
  }
  return true;
}

void AuxGPSReader::ParseGGA() { instrument::nmea::UpdateAltitudeFromGGA(NmeaText(), gpsInfo_.altitude); }

void AuxGPSReader::ForgetFix() {
  gpsValid_ = false;
  gpsInfo_ = {};
}

void AuxGPSReader::LoseGPS() {
  ForgetFix();
  smoother_.Reset();
}

void AuxGPSReader::UpdateLockedTimes(const AuxData& block) {
  // The sample counter may have wrapped since the PPS edge; it cannot lie
  // more than half the counter range before it.
  const int64_t ticksSinceEdge = int64_t{block.sampleCounter} - ppsReference_;
  const int64_t wrap = ticksSinceEdge < -(int64_t{1} << 31) ? aux::kCounterPeriodNanos : 0;
  lockedIQTime_ = ppsTime_ + kTickNanos * ticksSinceEdge + wrap +
                  DSP::RoundToInt(sampleTime_ * kSampleCounterLeadSamples);
  auxTime_ = ppsTime_ + kTickNanos * uint32_t{block.auxCounter - block.ppsCounter};

  if (lastSampleCounter_ != 0 && lastSampleCounter_ != block.sampleCounter) sampleCounterMoving_ = true;
  lastSampleCounter_ = block.sampleCounter;
  lastAuxCounter_ = block.auxCounter;
  hostSampleTime_ = hostAuxTime_ = HostNow();
}

void AuxGPSReader::UpdateHostAnchoredTimes(const AuxData& block, bool iqBlock) {
  const int64_t now = HostNow();
  if (unlockedIQTime_ == 0) {
    hostSampleTime_ = hostAuxTime_ = now;
    lastSampleCounter_ = block.sampleCounter;
    lastAuxCounter_ = block.auxCounter;
    unlockedIQTime_ = auxTime_ = now;
    return;
  }
  if (iqBlock && block.sampleCounter != lastSampleCounter_) {
    if (sampleCounterMoving_) {
      unlockedIQTime_ += CounterAdvanceNanos(now - hostSampleTime_, block.sampleCounter - lastSampleCounter_);
    } else {
      // The counter stood still until this block (no I/Q capture ran):
      // the first samples are anchored on the host clock.
      sampleCounterMoving_ = true;
      unlockedIQTime_ = now;
    }
    lastSampleCounter_ = block.sampleCounter;
    hostSampleTime_ = now;
  }
  if (block.auxCounter != lastAuxCounter_) {
    auxTime_ += CounterAdvanceNanos(now - hostAuxTime_, block.auxCounter - lastAuxCounter_);
    lastAuxCounter_ = block.auxCounter;
    hostAuxTime_ = now;
  }
}

ZrStatus AuxGPSReader::Query(ZrBool* updated, GpsInfo* info, char* nmea, int* nmeaLen) {
  std::lock_guard lock(mutex_);
  if (updated != nullptr) *updated = queriedCount_ != updateCount_ ? zrTrue : zrFalse;
  if (info != nullptr) *info = gpsInfo_;
  instrument::CopyNmeaText(NmeaText(), nmea, nmeaLen);
  queriedCount_ = updateCount_;
  return gpsValid_ ? zrNoError : zrGPSNotLockedErr;
}

bool AuxGPSReader::IsGPSDataValid() const {
  std::lock_guard lock(mutex_);
  return gpsValid_;
}

bool AuxGPSReader::IsGPSDataValidAndDisciplined() const {
  std::lock_guard lock(mutex_);
  return gpsValid_ && disciplined_;
}

void AuxGPSReader::SetSampleTime(double nanosPerSample) {
  std::lock_guard lock(mutex_);
  sampleTime_ = nanosPerSample;
}

void AuxGPSReader::SetHasPLLForDiscipline() {
  std::lock_guard lock(mutex_);
  hasPLL_ = true;
}

int64_t AuxGPSReader::GetLastAuxTime() const {
  std::lock_guard lock(mutex_);
  return auxTime_;
}

int64_t AuxGPSReader::GetLockedIQTime() const {
  std::lock_guard lock(mutex_);
  return lockedIQTime_;
}

int64_t AuxGPSReader::GetUnlockedIQTime() const {
  std::lock_guard lock(mutex_);
  return unlockedIQTime_;
}

void AuxGPSReader::SetUnlockedIQTime(int64_t nanos) {
  std::lock_guard lock(mutex_);
  unlockedIQTime_ = nanos;
}

int64_t AuxGPSReader::GetLastPPSTime() const {
  std::lock_guard lock(mutex_);
  return ppsTime_;
}

uint32_t AuxGPSReader::GetLastPPSTrigger() const {
  std::lock_guard lock(mutex_);
  return ppsCounterSeen_.value_or(0xFFFFFFFF);
}

}  // namespace zr
