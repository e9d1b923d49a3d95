#pragma once

// The device side of the transport in tests: decodes every pair the
// interface thread hands over, checks its samples against the simulated
// unit's stream when asked to, and records what it saw. Thread-safe: the
// interface thread stores, the test thread reads and waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/wz/usb_unit.h"
#include "wz/core/data/data_block.h"
#include "wz/core/data/pair_decoder.h"
#include "wz/core/transport/data_sink.h"

namespace wz_test {
using namespace wz;

class RecordingDevice final : public DataSink {
 public:
  explicit RecordingDevice(int blocksPerStep = 16) : blocksPerStep_(blocksPerStep) {}

  // Compare every pair's samples with `unit`'s stream from `firstSample` on.
  void ExpectStream(const sim::wz::UsbUnit& unit, uint64_t firstSample) {
    std::lock_guard lock(mutex_);
    unit_ = &unit;
    nextSample_ = firstSample;
  }

  void SetStreaming(bool streaming) {
    std::lock_guard lock(mutex_);
    streaming_ = streaming;
  }

  int StoreData(int16_t* buffer1, int16_t* buffer2, int blocksPerStep, int blockIndex) override {
    std::lock_guard lock(mutex_);
    decoder_.Decode(buffer1, buffer2, samples_.data());
    if (unit_ != nullptr) {
      if (samples_ != unit_->ExpectedSamples(nextSample_, kSamplesPerPair)) ++wrongPairs_;
      nextSample_ += kSamplesPerPair;
    }
    blockIndices_.push_back(blockIndex);
    ++pairs_;
    stored_.notify_all();
    return blocksPerStep > 0 ? (blockIndex + kBlocksPerPair) % blocksPerStep : 0;
  }

  int SweepBlocksPerStep() const override { return blocksPerStep_; }

  bool IsStreaming() const override {
    std::lock_guard lock(mutex_);
    return streaming_;
  }

  int Pairs() const {
    std::lock_guard lock(mutex_);
    return pairs_;
  }
  int WrongPairs() const {
    std::lock_guard lock(mutex_);
    return wrongPairs_;
  }
  std::vector<int> BlockIndices() const {
    std::lock_guard lock(mutex_);
    return blockIndices_;
  }
  // Framing, FPGA word, flags: read once the transport is idle.
  PairDecoder& Decoder() { return decoder_; }

  // False when `count` pairs have not arrived within a generous bound.
  bool WaitForPairs(int count) {
    std::unique_lock lock(mutex_);
    return stored_.wait_for(lock, std::chrono::seconds(60), [&] { return pairs_ >= count; });
  }

 private:
  const int blocksPerStep_;
  mutable std::mutex mutex_;
  std::condition_variable stored_;
  PairDecoder decoder_{false};
  std::vector<int16_t> samples_ = std::vector<int16_t>(kSamplesPerPair);
  const sim::wz::UsbUnit* unit_ = nullptr;
  uint64_t nextSample_ = 0;
  bool streaming_ = false;
  int pairs_ = 0;
  int wrongPairs_ = 0;
  std::vector<int> blockIndices_;
};

}  // namespace wz_test
