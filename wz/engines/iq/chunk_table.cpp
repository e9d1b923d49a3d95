#include "wz/engines/iq/chunk_table.h"

#include <algorithm>
#include <cstdint>

namespace wz {
namespace {

constexpr int64_t kChunkNanosPerSecond = 1000000000;
constexpr int kLastStartInChunk = ChunkTable::kChunkSamples - ChunkTable::kTransferSamples;  // 749,568

// 12.5 ns a sample at 80 MHz, in exact half nanoseconds.
int64_t SampleNanos(int64_t samples) { return samples * 25 / 2; }

}  // namespace

ChunkTable::ChunkTable(int rows, int delay)
    : rows_(rows),
      delay_(delay),
      triggers_(static_cast<size_t>(rows) * kTriggersPerRow, 0),
      times_(static_cast<size_t>(rows)) {}

void ChunkTable::CloseTriggerRow() {
  int32_t* row = &triggers_[static_cast<size_t>(triggerRow_) * kTriggersPerRow];
  std::fill(row + triggerColumn_, row + kTriggersPerRow, 0);
  triggerRow_ = (triggerRow_ + 1) % rows_;
  triggerColumn_ = 0;
}

void ChunkTable::Record(const int32_t* triggers, uint32_t sec, uint32_t nsec) {
  for (int k = 0; triggers != nullptr && k < kMaxTransferTriggers && triggers[k] != 0; ++k) {
    // Summed in 64 bits: only a corrupt trigger delay puts a position beyond
    // what the 32-bit table holds, and such a trigger is dropped.
    int64_t position = int64_t{triggerOffset_} + triggers[k] + delay_;
    if (position > INT32_MAX) continue;
    if (position > kChunkSamples) {
      triggerOffset_ -= kChunkSamples;
      position -= kChunkSamples;
      CloseTriggerRow();
    }
    if (triggerColumn_ < kTriggersPerRow) {
      triggers_[static_cast<size_t>(triggerRow_) * kTriggersPerRow + static_cast<size_t>(triggerColumn_++)] =
          static_cast<int32_t>(position);
    }
  }
  const int oldTriggerOffset = triggerOffset_;
  triggerOffset_ += kTransferSamples;
  if (oldTriggerOffset >= kLastStartInChunk) {
    triggerOffset_ = oldTriggerOffset - kLastStartInChunk;
    CloseTriggerRow();
  }

  if (timeOffset_ < kTransferSamples) {
    // The chunk began timeOffset_ samples before this transfer; its first
    // output shows the input of a delay earlier still.
    const int64_t t = static_cast<int64_t>(sec) * kChunkNanosPerSecond + nsec - SampleNanos(timeOffset_ + delay_);
    times_[static_cast<size_t>(timeRow_)] = {static_cast<uint32_t>(t / kChunkNanosPerSecond),
                                            static_cast<uint32_t>(t % kChunkNanosPerSecond)};
  }
  const int oldTimeOffset = timeOffset_;
  timeOffset_ += kTransferSamples;
  if (oldTimeOffset >= kLastStartInChunk) {
    timeOffset_ = oldTimeOffset - kLastStartInChunk;
    timeRow_ = (timeRow_ + 1) % rows_;
  }
}

}  // namespace wz
