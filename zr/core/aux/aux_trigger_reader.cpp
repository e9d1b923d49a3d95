/*
 * Collects the trigger ring entries written since the previous block, as tick offsets from that
 * block's sample counter plus a delay. Reset clears the delay, so UpdateTriggerDelay has to follow
 * it. The first Update then only places the read index.
 */
#include "zr/core/aux/aux_trigger_reader.h"

#include "zr/core/model/sampling.h"
#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

void AuxTriggerReader::Reset() {
  readIndex_ = kNotPlaced;
  count_ = 0;
  delay_ = 0;
}

void AuxTriggerReader::UpdateTriggerDelay(bool isUSB, ZrIQStreamSampleRate rate, int decimation) {
  const int offset = isUSB ? GetExtTriggerDelayUSB(rate) : GetExtTriggerDelayNet(rate);
  const double baseRate = isUSB ? GetSampleRateUSB(rate) : GetSampleRateNet(rate);
  // With kClockRate at five times baseRate, decimation 2 adds 10240 ticks.
  const auto pipeline = static_cast<uint32_t>(decimation * 1024.0 * (kClockRate / baseRate));
  delay_ = static_cast<uint32_t>(offset) + pipeline;
}

void AuxTriggerReader::Update(const AuxData& block) {
  if (block.magic != aux::kMagic) return;
  const uint32_t write = block.triggerWriteIndex;
  // An index past the ring would make the walk below never meet it.
  if (write >= aux::kTriggerRingEntries) return;
  const uint32_t sampleCounter = block.sampleCounter;
  if (readIndex_ == kNotPlaced) {
    readIndex_ = write;
    base_ = delay_ + sampleCounter;
    return;
  }
  count_ = 0;
  // From 510 to a write index of 2 this reads entries 510, 511, 0 and 1.
  while (readIndex_ != write) {
    // Wraps modulo 2^32 with the unit's counters.
    triggers_[count_++] = block.triggerRing[readIndex_] - base_;
    readIndex_ = (readIndex_ + 1) % aux::kTriggerRingEntries;
  }
  base_ = delay_ + sampleCounter;
}

}  // namespace zr
