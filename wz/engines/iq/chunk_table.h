#pragma once

// ChunkTable: the trigger positions and start times of the I/Q engines'
// chunks (1,048,576 input samples, 13.1072 ms at 80 MHz), kept per chunk
// from the device's transfers (299,008 samples each), so that a chunk's
// output can be given its triggers and time when it is produced, a chunk or
// more later. A row per chunk, used round the table: the table must hold
// more chunks than the engine's input buffers.
//
// Trigger positions count from the chunk's first input sample, plus the
// engine's delay (a filtered engine's output shows an input a filter delay
// later); 0 ends a row. Times are those of the chunk's first output sample:
// the first input sample's, less the delay.
//
// Threading: Record runs on the device's data-path thread; rows are read by
// the engine's consumer a chunk or more after they were closed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wz {

class ChunkTable {
 public:
  static constexpr int kChunkSamples = 1048576;
  static constexpr int kTransferSamples = 299008;
  static constexpr int kTriggersPerRow = 62;

  struct Time {
    uint32_t sec = 0;
    uint32_t nsec = 0;
  };

  // rows: chunks held; delay: input samples (80 MHz periods).
  ChunkTable(int rows, int delay);

  // One transfer: its trigger list (positions from its first sample, ended
  // by 0 or after kMaxTransferTriggers) and the time of its first sample.
  static constexpr int kMaxTransferTriggers = 17;
  void Record(const int32_t* triggers, uint32_t sec, uint32_t nsec);

  const int32_t* TriggerRow(int row) const { return &triggers_[static_cast<size_t>(row) * kTriggersPerRow]; }
  Time TimeOf(int row) const { return times_[static_cast<size_t>(row)]; }
  // The row the next chunk's time goes to.
  int TimeRow() const { return timeRow_; }

 private:
  void CloseTriggerRow();

  int rows_;
  int delay_;
  std::vector<int32_t> triggers_;
  int triggerOffset_ = 0;
  int triggerRow_ = 0;
  int triggerColumn_ = 0;
  std::vector<Time> times_;
  int timeOffset_ = 0;
  int timeRow_ = 0;
};

}  // namespace wz
