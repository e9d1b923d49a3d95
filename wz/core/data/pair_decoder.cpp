#include "wz/core/data/pair_decoder.h"

#include <cstdint>
#include <limits>

#include "platform/assert/always_assert.h"
#include "wz/core/data/data_block.h"
#include "wz/core/data/sample_unpack.h"
#include "instrument/base/system_time.h"

namespace wz {
namespace {

constexpr const char* kSource = "wz_pair_decoder";

constexpr uint16_t kLastDiagSlot = 6;
constexpr float kTemperatureLsb = 1.0f / 16.0f;  // degrees C
// The unit reports its temperature as 9-bit two's complement in the integer
// part: readings above 256 are negative.
constexpr float kTemperatureWrap = 512.0f;
constexpr float kTemperatureTop = 256.0f;
constexpr float kWZ50DSlot3Scale = 2.5f;

// A trigger reported below this position belongs to the following block.
constexpr int32_t kTriggerThreshold = 6;
constexpr int32_t kWZ50DTriggerThreshold = 10;

constexpr double kNanosPerSecond = 1e9;

}  // namespace

PairDecoder::PairDecoder(bool wz50d)
    : wz50d_(wz50d), triggerThreshold_(wz50d ? kWZ50DTriggerThreshold : kTriggerThreshold) {}

void PairDecoder::Decode(const int16_t* buffer1, const int16_t* buffer2, int16_t* samples) {
  UnpackPair(buffer1, buffer2, samples);
  ParseHeader(buffer1, buffer2);
  ParseTrailer(buffer1, buffer2);
  triggerCount_ = 0;
}

void PairDecoder::ParseHeader(const int16_t* buffer1, const int16_t* buffer2) {
  const uint16_t slot = BlockWord(buffer1, 0, kDiagSlotWord);
  const uint16_t value = BlockWord(buffer1, 0, kDiagValueWord);
  const bool agree = slot == BlockWord(buffer2, 0, kDiagSlotWord) &&
                     value == BlockWord(buffer2, 0, kDiagValueWord);
  if (agree && slot <= kLastDiagSlot) {
    switch (slot) {
      case 0: diagA_.store(value * 0.001f); break;
      case 1: diagB_.store(value * 0.003f); break;
      case 2: diagC_.store(value * 0.001f); break;
      case 3: diagD_.store(wz50d_ ? value * kWZ50DSlot3Scale : static_cast<float>(value)); break;
      case 4: temperature_.store(static_cast<int16_t>(value) * kTemperatureLsb); break;
      default: break;  // slots 5 and 6 carry nothing the host uses
    }
  }
  const float temperature = temperature_.load();
  if (temperature > kTemperatureTop) temperature_.store(temperature - kTemperatureWrap);
}

void PairDecoder::ParseTrailer(const int16_t* buffer1, const int16_t* buffer2) {
  fpgaWord_.store(BlockWord(buffer2, 0, kFpgaLowWord) |
                  static_cast<uint32_t>(BlockWord(buffer2, 0, kFpgaHighWord)) << 16);

  // The unit numbers its blocks: buffer 2's first block follows buffer 1's.
  // A pair that breaks it is kept in mind until the status is taken: the
  // good pairs after it must not hide it from a fetch.
  const uint16_t frame1 = BlockWord(buffer1, 0, kFrameCounterWord);
  const uint16_t frame2 = BlockWord(buffer2, 0, kFrameCounterWord);
  if (frame2 != static_cast<uint16_t>(frame1 + 1)) framingGood_.store(false);

  const int32_t cal = BlockWord(buffer2, kBlocksPerBuffer - 1, kCalCounterWord);
  if (lastCalCounter_ != -1 && cal != lastCalCounter_) uncalibrated_.store(true);
  lastCalCounter_ = cal;

  const int32_t overflow = BlockWord(buffer2, 0, kOverflowCounterWord);
  if (lastOverflowCounter_ != -1 && overflow != lastOverflowCounter_) adcOverflow_.store(true);
  lastOverflowCounter_ = overflow;
}

void PairDecoder::ParseExtTriggers(const int16_t* buffer1, const int16_t* buffer2,
                                   bool expectingTriggers) {
  triggers_.fill(0);
  triggerCount_ = 0;
  if (lastTriggerCounter_ == -1) {
    // The count after the pair's last block: triggers within this first pair
    // are dropped, and none of them shows up again in the next pair.
    lastTriggerCounter_ = BlockWord(buffer2, kBlocksPerBuffer - 1, kTriggerCounterWord);
    return;
  }
  if (!expectingTriggers) return;

  if (carriedTrigger_ >= 0) {
    AppendTrigger(carriedTrigger_);
    carriedTrigger_ = -1;
  }
  const int32_t delay = triggerDelay_.load();
  for (int k = 0; k < kBlocksPerBuffer; ++k) {
    for (int half = 0; half < 2; ++half) {
      const int16_t* buffer = half == 0 ? buffer1 : buffer2;
      const int32_t counter = BlockWord(buffer, k, kTriggerCounterWord);
      if (counter == lastTriggerCounter_) continue;
      lastTriggerCounter_ = counter;
      const int32_t p = BlockWord(buffer, k, kTriggerPositionWord);
      const int64_t blockStart = (2 * k + half) * kSamplesPerBlock;
      const int64_t position = blockStart + p + delay + (p < triggerThreshold_ ? kSamplesPerBlock : 0);
      // Only a corrupt trigger delay takes a position past an int32 (some
      // 27 s of samples ahead): the trigger is dropped rather than listed at
      // a wrapped, false position.
      if (position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max()) {
        continue;
      }
      AppendTrigger(static_cast<int32_t>(position));
    }
  }
  // Only the last block's trigger can land beyond the pair: it is the next
  // pair's, whatever triggers came before it in this one.
  if (triggerCount_ > 0 && triggers_[triggerCount_ - 1] >= kSamplesPerPair) {
    --triggerCount_;
    carriedTrigger_ = triggers_[triggerCount_] - kSamplesPerPair;
    triggers_[triggerCount_] = 0;
  }
}

void PairDecoder::AppendTrigger(int32_t position) {
  // One per block and one carried: a 17th entry is the most a pair can make.
  ALWAYS_ASSERT(kSource, triggerCount_ < kMaxTriggers);
  triggers_[triggerCount_++] = position;
}

void PairDecoder::UpdateTimestamp() {
  if (streamSeconds_ == 0) {
    const uint64_t ms = instrument::GetEpochMillis();
    streamSeconds_ = static_cast<uint32_t>(ms / 1000);
    streamFraction_ = static_cast<double>(ms % 1000) / 1000.0;
    return;
  }
  streamFraction_ += kPairSeconds;
  if (streamFraction_ >= 1.0) {
    streamFraction_ -= 1.0;
    ++streamSeconds_;
  }
}

uint32_t PairDecoder::StreamNanoseconds() const {
  return static_cast<uint32_t>(streamFraction_ * kNanosPerSecond);
}

wzStatus PairDecoder::TakeStatus(int transferStatus, wzStatus engineStatus) {
  // A broken pair around a failed transfer belongs to the failure reported.
  const bool framingGood = framingGood_.exchange(true);
  if (transferStatus != 0) return static_cast<wzStatus>(transferStatus);
  if (!framingGood) return wzPacketFramingErr;
  const bool overflow = adcOverflow_.exchange(false);
  const bool uncalibrated = uncalibrated_.exchange(false);
  if (overflow) return uncalibrated ? wzUncalSweep : wzADCOverflow;
  if (uncalibrated) return wzUncalSweep;
  return engineStatus;
}

void PairDecoder::ResetCounters() {
  temperature_.store(0.0f);
  diagA_.store(0.0f);
  diagB_.store(0.0f);
  diagC_.store(0.0f);
  diagD_.store(0.0f);
  fpgaWord_.store(0);
  framingGood_.store(true);
  adcOverflow_.store(false);
  uncalibrated_.store(false);
  lastOverflowCounter_ = -1;
  lastCalCounter_ = -1;
}

void PairDecoder::ResetStream() {
  framingGood_.store(true);
  lastTriggerCounter_ = -1;
  carriedTrigger_ = -1;
  triggers_.fill(0);
  triggerCount_ = 0;
  streamSeconds_ = 0;
  streamFraction_ = 0.0;
}

Diagnostics PairDecoder::GetDiagnostics() const {
  return {temperature_.load(), diagA_.load(), diagB_.load(), diagC_.load(), diagD_.load()};
}

}  // namespace wz
