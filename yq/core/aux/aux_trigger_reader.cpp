/*
 * Compares each aux block with the one before it to find a trigger that falls within the newer
 * block's data. Update must therefore see the blocks in stream order, with Configure called
 * beforehand and Reset between streams.
 */
#include "yq/core/aux/aux_trigger_reader.h"

namespace yq {

void AuxTriggerReader::Configure(int decimation) {
  std::lock_guard lock(mutex_);
  delay_ = aux::PipelineDelayTicks(decimation);
}

void AuxTriggerReader::Reset() {
  std::lock_guard lock(mutex_);
  previousBlockTicks_.reset();
  lastTriggerTicks_.reset();
  last_ = {};
}

void AuxTriggerReader::Update(const AuxData& block) {
  if (block.magic != aux::kMagic) return;
  std::lock_guard lock(mutex_);
  // Clearing first means a trigger is reported for one block only.
  last_ = {};
  if (previousBlockTicks_) {
    if (!lastTriggerTicks_) {
      lastTriggerTicks_ = block.triggerTicks;
    } else if (block.triggerTicks != *lastTriggerTicks_) {
      lastTriggerTicks_ = block.triggerTicks;
      // Differences of the unit's counts taken modulo 2^64 and read as
      // signed: a count before the expected one gives a negative offset.
      const uint64_t expected = *previousBlockTicks_ + static_cast<uint64_t>(delay_);
      const auto offset = static_cast<int64_t>(block.triggerTicks - expected);
      const auto blockSpan = static_cast<int64_t>(block.blockTicks - *previousBlockTicks_);
      if (offset >= 0 && offset < blockSpan) last_ = {true, offset};
    }
  }
  previousBlockTicks_ = block.blockTicks;
}

AuxTriggerReader::Trigger AuxTriggerReader::LastBlockTrigger() const {
  std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace yq
