// The hand-over between the sweep transfer thread and the two work threads:
// every step is claimed once, in order, and fed whole, whether its blocks
// come one by one, a step at a time or several steps at once, with the
// spectrum of its samples converted first also where its blocks wrap round
// the ring's end, while each
// work thread sleeps until what it waits for is there. The caller's thread
// taking part in its sweeps changes none of that, never shares a Worker with
// the thread that owns it, returns only once its sweep's steps are all
// claimed, and a step left to it does not wait for it once more blocks come.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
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
constexpr int kOffset = 576;  // the converter's, in counts

// One step's samples, the same for every step: noise, so that a block read
// from the wrong place of the ring, or joined wrongly where the ring wraps,
// changes the spectrum.
const std::vector<Cplx16s>& StepSamples() {
  static const std::vector<Cplx16s> samples = [] {
    std::vector<Cplx16s> noise(static_cast<size_t>(kStepBlocks * kBlockSamples));
    uint32_t seed = 3;
    for (Cplx16s& s : noise) {
      seed = seed * 1664525u + 1013904223u;
      s = {static_cast<int16_t>(static_cast<int16_t>(seed >> 16) / 4), static_cast<int16_t>(static_cast<int16_t>(seed) / 4)};
    }
    return noise;
  }();
  return samples;
}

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
    config.converterOffset = kOffset;
    return config;
  }
  instrument::SweepStepProcessor<Cplx16s> processor;
  DSP::Vector<float> min, max;
  std::atomic<bool> busy{false};  // a thread is processing with it
};

using Threads = instrument::SweepEngineThreads<Worker>;

// A step's minimum spectrum from its samples converted to floats first, by
// the float processor in one piece.
std::vector<float> ConvertedStepMinimum() {
  const std::vector<Cplx16s>& counts = StepSamples();
  std::vector<Cplx32f> converted(counts.size());
  DSP::Convert_DCOffset_16sc32fc(counts.data(), converted.data(), kOffset, static_cast<int>(counts.size()));
  instrument::SweepStepConfig config = Worker::Config();
  config.piecewise = false;
  config.converterOffset = 0;
  instrument::SweepStepProcessor<Cplx32f> processor(config);
  std::vector<float> min(kFftSize), max(kFftSize);
  processor.ProcessInput(converted.data(), min.data(), max.data());
  return min;
}

bool SameSpectrum(const float* actual, const std::vector<float>& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::abs(actual[i] - expected[i]) > 1e-4f) return false;
  }
  return true;
}

// The transfer thread: writes every step's blocks into the ring, `batch`
// blocks a transfer.
struct Feeder {
  Threads& threads;
  int64_t batch;
  std::atomic<bool> stop{false};

  void Run() {
    // Steps one after another, enough for a transfer from any block of a step.
    std::vector<Cplx16s> samples;
    while (static_cast<int64_t>(samples.size()) < (batch + kStepBlocks) * kBlockSamples) {
      samples.insert(samples.end(), StepSamples().begin(), StepSamples().end());
    }
    for (int64_t written = 0; written < kSteps * kStepBlocks && !stop.load();) {
      const int64_t blocks = std::min(batch, kSteps * kStepBlocks - written);
      threads.Ring().Write(samples.data() + written % kStepBlocks * kBlockSamples, blocks * kBlockSamples);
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
  bool WaitAll() { return WaitFor(kSteps); }
  // True once `steps` steps are done.
  bool WaitFor(int64_t steps) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= steps; });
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
    const std::vector<float> expected = ConvertedStepMinimum();
    std::atomic<int64_t> lastClaimed{-1};
    std::atomic<bool> outOfOrder{false}, wrongSpectrum{false};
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
        if (!SameSpectrum(worker.min.mem, expected)) wrongSpectrum.store(true);
        log.Done(serial);
      }
    };
    threads.Start(feeder, work, {.transfer = "feeder", .work = "work"});
    EXPECT_TRUE(log.WaitAll()) << "a work thread slept through the blocks it waited for";
    threads.Stop(feeder);
    EXPECT_FALSE(outOfOrder.load());
    EXPECT_FALSE(wrongSpectrum.load());
    for (int64_t i = 0; i < kSteps; ++i) EXPECT_EQ(log.Fed()[static_cast<size_t>(i)], 1) << "step " << i;
  }
}

// The transfer thread of a unit that streams a sweep's blocks, one block a
// transfer, once the sweep is started.
struct SweepFeeder {
  SweepFeeder(Threads& t, int64_t steps) : threads(t), stepsPerSweep(steps) {}

  Threads& threads;
  int64_t stepsPerSweep;
  std::mutex mutex;
  std::condition_variable startedSignal;
  int64_t started = 0;  // guarded by mutex
  bool stop = false;    // guarded by mutex

  void StartSweep() {
    {
      std::lock_guard lock(mutex);
      ++started;
    }
    startedSignal.notify_one();
  }
  void Run() {
    const std::vector<Cplx16s> samples(static_cast<size_t>(kBlockSamples), Cplx16s{1, 1});
    for (int64_t sweep = 0;; ++sweep) {
      {
        std::unique_lock lock(mutex);
        startedSignal.wait(lock, [&] { return stop || started > sweep; });
        if (stop) return;
      }
      for (int64_t block = 0; block < stepsPerSweep * kStepBlocks; ++block) {
        threads.Ring().Write(samples.data(), kBlockSamples);
        threads.AddArrived(1);
      }
    }
  }
  void RequestStop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    startedSignal.notify_one();
  }
};

TEST(SweepEngineThreads, CallerTakesItsSweepsStepsWithAnIdleWorkerOnly) {
  constexpr int64_t kSweeps = 60;
  for (const int64_t stepsPerSweep : {int64_t{1}, int64_t{5}}) {
    SCOPED_TRACE(testing::Message() << stepsPerSweep << " steps a sweep");
    Threads threads;
    ASSERT_TRUE(threads.AllocateRing(kRingBlocks * kBlockSamples, kBlockSamples,
                                     [] { return std::make_unique<Worker>(); }));
    SweepFeeder feeder(threads, stepsPerSweep);
    StepLog log;
    std::atomic<int64_t> lastClaimed{-1};
    std::atomic<bool> outOfOrder{false}, workerShared{false};
    const auto claim = [&](int64_t claimed) {
      if (lastClaimed.exchange(claimed) != claimed - 1) outOfOrder.store(true);
    };
    const auto process = [&](Worker& worker, int feeder, int64_t serial) {
      if (worker.busy.exchange(true)) workerShared.store(true);
      worker.processor.BeginPass(worker.min.mem, worker.max.mem);
      const bool fed = threads.Feed(feeder, worker.processor, serial * kStepBlocks, (serial + 1) * kStepBlocks);
      if (fed) worker.processor.EndPass();
      worker.busy.store(false);
      if (fed) log.Done(serial);
      return fed;
    };
    const auto work = [&](int index) {
      int64_t serial = 0;
      while (threads.ClaimStep(index, kStepBlocks, [&](int64_t claimed) {
        serial = claimed;
        claim(claimed);
      }) && process(threads.WorkerAt(index), index, serial)) {
      }
    };
    threads.Start(feeder, work, {.transfer = "feeder", .work = "work"});
    // Stops the threads however the loop below ends (an assertion returns).
    struct StopAtExit {
      Threads& threads;
      SweepFeeder& feeder;
      ~StopAtExit() { threads.Stop(feeder); }
    } stopAtExit{threads, feeder};
    for (int64_t sweep = 0; sweep < kSweeps; ++sweep) {
      const int64_t end = (sweep + 1) * stepsPerSweep;
      threads.AwaitCaller(end);
      feeder.StartSweep();
      // A caller that comes late finds its sweep taken by the work threads:
      // the step left to it is claimed once the next block arrives.
      if (stepsPerSweep > 1 && sweep % 2 == 1) {
        ASSERT_TRUE(log.WaitFor(end)) << "a step waited for a late caller";
      }
      threads.HelpUntil(end, kStepBlocks, claim, [&](Worker& worker, int64_t serial) {
        return process(worker, Threads::kCaller, serial);
      });
      ASSERT_GE(lastClaimed.load(), end - 1) << "returned before its sweep's steps were all claimed";
      ASSERT_TRUE(log.WaitFor(end)) << "a step was never processed";
    }
    EXPECT_FALSE(outOfOrder.load());
    EXPECT_FALSE(workerShared.load()) << "two threads processed with one Worker at once";
    for (int64_t i = 0; i < kSweeps * stepsPerSweep; ++i) EXPECT_EQ(log.Fed()[static_cast<size_t>(i)], 1) << "step " << i;
  }
}

}  // namespace

}  // namespace instrument_test
