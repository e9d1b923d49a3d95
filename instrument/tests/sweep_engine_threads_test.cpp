// The hand-over between the sweep transfer thread and the two work threads:
// every step is claimed once, in order, and fed whole, whether its blocks
// come one by one, a step at a time or several steps at once, while each
// work thread sleeps until what it waits for is there.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/convert.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "instrument/engines/sweep/sweep_engine_threads.h"

namespace instrument_test {

namespace {

constexpr int kFftSize = 64;
constexpr int64_t kBlockSamples = 64;
constexpr int64_t kStepBlocks = 3;  // one pass of nine blocks a quarter FFT apart
constexpr int64_t kRingBlocks = 8;
constexpr int64_t kSteps = 300;

struct Worker {
  Worker() : processor(Config()) {
    min.resize(kFftSize);
    max.resize(kFftSize);
  }
  static instrument::SweepStepConfig Config() {
    instrument::SweepStepConfig config;
    config.fftSize = kFftSize;
    config.averages = 9;
    config.piecewise = true;
    return config;
  }
  instrument::SweepStepProcessor processor;
  DSP::Vector<float> min, max;
};

using Threads = instrument::SweepEngineThreads<Worker>;

// The transfer thread: writes every step's blocks into the ring, `batch`
// blocks a transfer.
struct Feeder {
  Threads& threads;
  int64_t batch;
  std::atomic<bool> stop{false};

  void Run() {
    const std::vector<Cplx16s> samples(static_cast<size_t>(batch * kBlockSamples), Cplx16s{1, 1});
    for (int64_t written = 0; written < kSteps * kStepBlocks && !stop.load();) {
      const int64_t blocks = std::min(batch, kSteps * kStepBlocks - written);
      threads.Ring().Write(samples.data(), blocks * kBlockSamples, DSP::Convert_16sc32fc);
      threads.AddArrived(blocks);
      written += blocks;
    }
  }
  void RequestStop() { stop.store(true); }
};

class StepLog {
 public:
  void Done(int64_t serial) {
    {
      std::lock_guard lock(mutex_);
      ++fed_[static_cast<size_t>(serial)];
      ++count_;
    }
    changed_.notify_all();
  }
  bool WaitAll() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return count_ == kSteps; });
  }
  const std::array<int, kSteps>& Fed() const { return fed_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<int, kSteps> fed_{};
  int64_t count_ = 0;
};

TEST(SweepEngineThreads, EveryStepIsClaimedOnceAndFedWholeWhateverTheTransfersCarry) {
  for (const int64_t batch : {int64_t{1}, kStepBlocks, 2 * kStepBlocks + 1}) {
    SCOPED_TRACE(testing::Message() << batch << " blocks a transfer");
    Threads threads;
    ASSERT_TRUE(threads.AllocateRing(kRingBlocks * kBlockSamples, kBlockSamples,
                                     [] { return std::make_unique<Worker>(); }));
    Feeder feeder{threads, batch};
    StepLog log;
    std::atomic<int64_t> lastClaimed{-1};
    std::atomic<bool> outOfOrder{false};
    const auto work = [&](int index) {
      Worker& worker = threads.WorkerAt(index);
      int64_t serial = 0;
      while (threads.ClaimStep(index, kStepBlocks, [&](int64_t claimed) {
        serial = claimed;
        if (lastClaimed.exchange(claimed) != claimed - 1) outOfOrder.store(true);
      })) {
        worker.processor.BeginPass(worker.min.mem, worker.max.mem);
        if (!threads.Feed(index, worker.processor, serial * kStepBlocks, (serial + 1) * kStepBlocks)) return;
        worker.processor.EndPass();
        log.Done(serial);
      }
    };
    threads.Start(feeder, work, {.transfer = "feeder", .work = "work"});
    EXPECT_TRUE(log.WaitAll()) << "a work thread slept through the blocks it waited for";
    threads.Stop(feeder);
    EXPECT_FALSE(outOfOrder.load());
    for (int64_t i = 0; i < kSteps; ++i) EXPECT_EQ(log.Fed()[static_cast<size_t>(i)], 1) << "step " << i;
  }
}

}  // namespace

}  // namespace instrument_test
