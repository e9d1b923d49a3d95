/*
 * Decodes the segment counters and trigger records of an aux block and steps the read counter past
 * segments left over from an earlier capture.
 */
#include "zr/engines/segmented_iq/segmented_iq_ddr_reader.h"

#include <algorithm>

namespace {

constexpr uint32_t kPositionMask = 0x1FFFFFFF;
constexpr int kFieldShift = 29;
constexpr uint32_t kTimeoutBit = 1u << 31;

}  // namespace

void AuxDDRInfoReader::Seed(const AuxData& block) {
  // Cleared so that Update skips nothing while seeding. With 5 requested and 3 finished, the read
  // counter becomes 3 and 2 segments stay stale; once a later block reports 4 finished, Update
  // moves on to 4 and leaves 1.
  stale_ = 0;
  Update(block);
  read_ = finished_;
  stale_ = ActiveSegments();
}

void AuxDDRInfoReader::Update(const AuxData& block) {
  requested_ = static_cast<uint8_t>(block.ddrSegmentCounters >> 16);
  finished_ = static_cast<uint8_t>(block.ddrSegmentCounters);
  std::copy(std::begin(block.ddrTriggerRecords), std::end(block.ddrTriggerRecords), records_.begin());
  for (; stale_ > 0 && UnfinishedSegments() >= 1; --stale_) AdvanceSegment();
}

AuxDDRInfoReader::TriggerInfo AuxDDRInfoReader::GetTriggerInfo(int i) const {
  const uint64_t record = records_[static_cast<size_t>(i) % records_.size()];
  const auto low = static_cast<uint32_t>(record);
  TriggerInfo info;
  info.position = low & kPositionMask;
  info.field = static_cast<uint8_t>((low >> kFieldShift) & 3);
  info.timedOut = (low & kTimeoutBit) != 0 ? 1 : 0;
  info.tick = static_cast<uint32_t>(record >> 32);
  return info;
}
