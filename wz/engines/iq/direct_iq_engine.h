#pragma once

// DirectIQEngine: the raw I/Q stream. It keeps the real 80 MHz samples as
// they came, in chunks of 1,048,576 (73 chunks, 256 transfers), with each
// chunk's triggers and start time, for a reader that takes whole chunks as
// floats (x / 32768). When the reader falls a whole store behind, the
// buffered data are given up and collection starts again.
//
// Threading: Store on the device's data-path thread, Get_32f and GetLastTime
// on one reader thread; `available` and the data-ready semaphore hand the
// chunks over. No thread of its own; the destructor releases a waiting
// reader (which must have returned before the engine goes).

#include <atomic>
#include <cstdint>

#include "dsp/vector.h"
#include "wz/core/support/semaphore.h"
#include "wz/engines/iq/chunk_table.h"
#include "wz/engines/iq/iq_engine_interface.h"

namespace wz {

class DirectIQEngine final : public IQEngineInterface {
 public:
  static constexpr int kTransfers = 256;
  static constexpr int kChunks = 73;
  static constexpr int kStoreSamples = kTransfers * kTransferSamples;  // 73 chunks

  DirectIQEngine();
  ~DirectIQEngine() override;

  int Store(const int16_t* samples, const int32_t* triggers, uint32_t sec, uint32_t nsec,
            double sampleRate) override;
  // The next chunk (1,048,576 floats) and its 62 trigger slots (0: none).
  // 0, or -3 when the engine is stopping before a chunk was complete.
  int Get_32f(float* out, int32_t* triggers) override;
  // The start time of the chunk most recently begun.
  void GetLastTime(uint32_t* sec, uint32_t* nsec) override;
  void Stop() override;

 private:
  std::atomic<int> available_{0};
  std::atomic<bool> stopping_{false};
  DSP::Vector<int16_t> store_;
  int storeTransfer_ = 0;  // data path
  int readChunk_ = 0;      // reader
  semaphore dataReady_;
  ChunkTable chunks_;
};

}  // namespace wz
