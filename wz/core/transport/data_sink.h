#pragma once

// What the interface thread needs of the device it serves (the wz Device
// implements it). Every call comes from the interface thread; the device must
// outlive the thread, so its owner destroys the transport first.

#include <cstdint>

namespace wz {

class DataSink {
 public:
  // One data pair that arrived whole: buffer 1 from endpoint 0x81, buffer 2
  // from 0x82, 8 blocks each (wz/core/data/data_block.h). Sweeps pass the
  // plan's blocks per step and the block position within the current step,
  // streams 0 and 0. Returns the block position for the next pair of the
  // sweep (0 when streaming). The buffers are the transport's and are
  // reused once this returns.
  virtual int StoreData(int16_t* buffer1, int16_t* buffer2, int blocksPerStep, int blockIndex) = 0;
  // Data blocks per LO step of the current sweep plan.
  virtual int SweepBlocksPerStep() const = 0;
  // True while the device's mode streams (real time, I/Q or audio): only
  // then does a queued command end a streaming run.
  virtual bool IsStreaming() const = 0;

 protected:
  ~DataSink() = default;
};

}  // namespace wz
