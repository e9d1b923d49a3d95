// The I/Q ring between an engine's producer and the client: storage across
// the end, discard-on-overflow with the loss flag, trigger bookkeeping, time
// re-anchoring and the format conversions of Read.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "instrument/rings/iq_gap_marks.h"
#include "platform/sanitizers.h"

namespace instrument_test {

namespace {

constexpr int k32f = instrument::IQGapMarks::kComplex32f;
constexpr int k16s = instrument::IQGapMarks::kComplex16s;

// Samples numbered from `first`: sample k is (first + k, -(first + k)).
std::vector<Cplx16s> Numbered(int first, int n) {
  std::vector<Cplx16s> v(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] = {static_cast<int16_t>(first + k), static_cast<int16_t>(-(first + k))};
  return v;
}

class RingOfTen : public ::testing::Test {
 protected:
  void SetUp() override {
    ring.marks().SetSampleRate(1e6);  // 1000 ns a sample
    ring.Resize(10, k16s);
  }
  void Append(int first, int n, std::vector<double> triggers = {}, int64_t time = 0) {
    const auto samples = Numbered(first, n);
    ring.Append(samples.data(), n, triggers.data(), static_cast<int>(triggers.size()), time);
  }
  std::vector<Cplx16s> Read(int want, std::vector<double>& triggers, int maxTriggers, int64_t& time) {
    std::vector<Cplx16s> out(static_cast<size_t>(want));
    triggers.assign(static_cast<size_t>(maxTriggers), -1.0);
    int got = 0, found = 0;
    ring.Read(out.data(), want, got, triggers.data(), maxTriggers, found, time, k16s);
    out.resize(static_cast<size_t>(got));
    triggers.resize(static_cast<size_t>(found));
    return out;
  }

  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring{storage};
};

TEST_F(RingOfTen, ResizeSizesTheCallersStorage) {
  EXPECT_EQ(storage.size(), 40u);
  ring.Resize(10, k32f);
  EXPECT_EQ(storage.size(), 80u);
}

TEST_F(RingOfTen, OverflowDiscardsTheWholeContentAndRaisesLossOnce) {
  struct Case {
    int before;  // samples stored first, with a trigger at 1.0
    int append;
    bool loss;
    uint64_t fill;
  };
  for (const Case c : {Case{0, 9, false, 9}, Case{6, 3, false, 9}, Case{6, 4, true, 4}, Case{0, 10, true, 10}}) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.append);
    ring.Clear();
    if (c.before > 0) Append(0, c.before, {1.0});
    Append(100, c.append, {}, 5000);
    EXPECT_EQ(ring.SamplesInBuffer(), c.fill);
    EXPECT_FALSE(ring.SampleLoss()) << "raised before the gap was read";
    std::vector<double> triggers;
    int64_t time = 0;
    const auto out = Read(10, triggers, 4, time);
    EXPECT_EQ(ring.SampleLoss(), c.loss);
    EXPECT_FALSE(ring.SampleLoss());
    const bool oldKept = c.before > 0 && !c.loss;
    EXPECT_EQ(out[0].re, oldKept ? 0 : 100);
    // The old samples' trigger goes with them.
    EXPECT_EQ(triggers.size(), oldKept ? 1u : 0u);
    if (c.loss) {
      EXPECT_EQ(time, 5000);
    }
  }
}

TEST_F(RingOfTen, FullRingIsEmptiedByTheNextAppend) {
  Append(0, 10);
  Append(50, 1);
  EXPECT_EQ(ring.SamplesInBuffer(), 1u);
  std::vector<double> triggers;
  int64_t time = 0;
  EXPECT_EQ(Read(10, triggers, 0, time)[0].re, 50);
  EXPECT_TRUE(ring.SampleLoss());
}

// The flag goes with the read that delivers the sample after a gap, whether
// the gap comes from a discard or from a block the producer dropped: a read
// that ends before the gap reports none, and a gap read before the content
// was discarded again is still reported.
TEST_F(RingOfTen, LossIsReportedByTheReadThatDeliversTheGap) {
  std::vector<double> triggers;
  int64_t time = 0;
  Append(0, 4);
  ring.marks().MarkSampleLoss();
  Append(10, 4);
  EXPECT_EQ(Read(4, triggers, 0, time).size(), 4u);
  EXPECT_FALSE(ring.SampleLoss());
  EXPECT_EQ(Read(1, triggers, 0, time)[0].re, 10);
  EXPECT_TRUE(ring.SampleLoss());
  EXPECT_EQ(Read(3, triggers, 0, time).size(), 3u);
  EXPECT_FALSE(ring.SampleLoss());

  Append(20, 6);
  Append(30, 6);  // discards the first six
  EXPECT_EQ(Read(2, triggers, 0, time)[0].re, 30);
  Append(40, 6);  // discards again before the flag was taken
  EXPECT_TRUE(ring.SampleLoss());

  ring.marks().MarkSampleLoss();
  ring.Clear();  // a purge starts a stream with nothing missing
  Append(50, 2);
  EXPECT_EQ(Read(2, triggers, 0, time)[0].re, 50);
  EXPECT_FALSE(ring.SampleLoss());
}

TEST_F(RingOfTen, BlocksAcrossTheEndReadBackInOrder) {
  std::vector<double> triggers;
  int64_t time = 0;
  Append(0, 7);
  Read(7, triggers, 0, time);
  Append(7, 6);  // bytes 28..39 then 0..11
  const auto out = Read(6, triggers, 0, time);
  ASSERT_EQ(out.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(out[static_cast<size_t>(k)].re, 7 + k);
    EXPECT_EQ(out[static_cast<size_t>(k)].im, -(7 + k));
  }
}

TEST_F(RingOfTen, TriggersAreCountedFromTheFirstSampleOfEachRead) {
  std::vector<double> triggers;
  int64_t time = 0;
  Append(0, 3);
  Append(3, 5, {0.5, 7.0});  // stored at 3.5 and 10.0
  Read(5, triggers, 4, time);
  EXPECT_EQ(triggers, std::vector<double>{3.5});
  Append(8, 1);
  Read(3, triggers, 4, time);  // samples 5..7: trigger 10.0 is beyond
  EXPECT_TRUE(triggers.empty());
  ring.Clear();
  Append(0, 6, {1.0, 2.0, 3.0, 5.5});
  Read(4, triggers, 1, time);
  // Only the first fits; the two others inside the read are dropped, not kept.
  EXPECT_EQ(triggers, std::vector<double>{1.0});
  Read(2, triggers, 4, time);
  EXPECT_EQ(triggers, std::vector<double>{1.5});
}

TEST_F(RingOfTen, TimeIsReanchoredByEachBlockAndAdvancedByEachRead) {
  std::vector<double> triggers;
  int64_t time = -1;
  Append(0, 4, {}, 1'000'000);
  Append(4, 2, {}, 1'004'500);  // the newest block says sample 0 was at 1'000'500
  Read(0, triggers, 0, time);
  EXPECT_EQ(time, -1);  // nothing read, time untouched
  Read(3, triggers, 0, time);
  EXPECT_EQ(time, 1'000'500);
  Read(3, triggers, 0, time);
  EXPECT_EQ(time, 1'003'500);
}

// A block the producer dropped leaves the samples before the gap on their own
// time base: only the samples after it take the new block's time.
TEST_F(RingOfTen, SamplesBeforeAGapKeepTheirTime) {
  std::vector<double> triggers;
  int64_t time = -1;
  Append(0, 3, {}, 1'000'000);
  ring.marks().MarkSampleLoss();
  Append(10, 3, {}, 1'010'000);  // seven samples later than contiguous
  Append(13, 2, {}, 1'013'000);
  Read(2, triggers, 0, time);
  EXPECT_EQ(time, 1'000'000);
  EXPECT_FALSE(ring.SampleLoss());
  Read(2, triggers, 0, time);  // sample 2, then the first after the gap
  EXPECT_EQ(time, 1'002'000);
  EXPECT_TRUE(ring.SampleLoss());
  Read(2, triggers, 0, time);
  EXPECT_EQ(time, 1'011'000);

  // A read that starts at the gap is dated by the block after it.
  ring.Clear();
  Append(0, 2, {}, 2'000'000);
  ring.marks().MarkSampleLoss();
  Append(20, 2, {}, 2'050'000);
  Read(2, triggers, 0, time);
  EXPECT_EQ(time, 2'000'000);
  Read(2, triggers, 0, time);
  EXPECT_EQ(time, 2'050'000);
  EXPECT_TRUE(ring.SampleLoss());
}

TEST(IQCircularBufferTest, ReadConvertsBetweenFormatsAndSaturates) {
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(1e6);
  ring.Resize(8, k32f);
  const std::vector<Cplx32f> in = {{0.5f, -0.25f}, {1.5f, -2.0f}};
  ring.Append(in.data(), 2, nullptr, 0, 0);
  int got = 0, found = 0;
  int64_t time = 0;
  std::vector<Cplx16s> out(2);
  ring.Read(out.data(), 2, got, nullptr, 0, found, time, k16s);
  ASSERT_EQ(got, 2);
  EXPECT_EQ(out[0].re, 16384);
  EXPECT_EQ(out[0].im, -8192);
  EXPECT_EQ(out[1].re, 32767);  // beyond full scale stays at the rail
  EXPECT_EQ(out[1].im, -32768);

  ring.Resize(8, k16s);
  const std::vector<Cplx16s> raw = {{16384, -32768}};
  ring.Append(raw.data(), 1, nullptr, 0, 0);
  std::vector<Cplx32f> f(1);
  ring.Read(f.data(), 1, got, nullptr, 0, found, time, k32f);
  EXPECT_FLOAT_EQ(f[0].re, 0.5f);
  EXPECT_FLOAT_EQ(f[0].im, -1.0f);
}

TEST(IQCircularBufferTest, UnknownFormatConsumesWithoutCopying) {
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(1e6);
  ring.Resize(8, k16s);
  ring.Resize(8, 2);  // keeps 4 bytes a sample
  EXPECT_EQ(storage.size(), 32u);
  const auto samples = Numbered(1, 3);
  ring.Append(samples.data(), 3, nullptr, 0, 0);
  std::vector<Cplx32f> out(3, Cplx32f{9.0f, 9.0f});
  int got = 0, found = 0;
  int64_t time = 0;
  ring.Read(out.data(), 3, got, nullptr, 0, found, time, k32f);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(out[0].re, 9.0f);
  EXPECT_EQ(ring.SamplesInBuffer(), 0u);
}

// One producer, one consumer: every sample arrives once and in order, and a
// gap only ever comes with the loss flag.
TEST(IQCircularBufferThreads, ConsumerSeesAnOrderedStreamOrALoss) {
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(1e6);
  ring.Resize(4096, k32f);
  constexpr int kBlocks = 2000;
  constexpr int kBlock = 100;
  constexpr int kLast = kBlocks * kBlock - 1;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<Cplx32f> block(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
      // Sample numbers are exact in a float up to 2^24.
      for (int k = 0; k < kBlock; ++k) block[static_cast<size_t>(k)] = {static_cast<float>(b * kBlock + k), 0.0f};
      ring.Append(block.data(), kBlock, nullptr, 0, 0);
    }
    done = true;
  });
  int expected = 0;
  int last = -1;
  std::vector<Cplx32f> out(300);
  while (last != kLast && !(done && ring.SamplesInBuffer() == 0)) {
    int got = 0, found = 0;
    int64_t time = 0;
    ring.Read(out.data(), 300, got, nullptr, 0, found, time, k32f);
    const bool loss = ring.SampleLoss();
    for (int k = 0; k < got; ++k) {
      const int value = static_cast<int>(out[static_cast<size_t>(k)].re);
      if (value != expected) {
        ASSERT_TRUE(loss) << "a gap without the loss flag at " << expected;
        ASSERT_GT(value, expected);
        ASSERT_EQ(value % kBlock, 0) << "after a discard the stream restarts with a whole block";
      }
      expected = value + 1;
      last = value;
    }
    if (got == 0) std::this_thread::yield();
  }
  producer.join();
}

// The ring's pages are mapped when it is sized, not on the producer's first
// pass: filling a freshly sized 32 MiB ring takes next to none of the 8192
// page faults that unmapped pages would cost (unless the kernel backs it with
// huge pages, when the count is low either way).
TEST(IQCircularBufferTest, FillingAFreshlySizedRingTakesNoPageFaults) {
#if defined(VANTREL_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer maps its shadow of the ring on first access";
#endif
  constexpr int kRingSamples = 8 << 20;  // 32 MiB of 16-bit pairs
  constexpr int kBlock = 16384;
  instrument::IQRingStorage storage;
  instrument::IQCircularBuffer<instrument::IQGapMarks> ring(storage);
  ring.marks().SetSampleRate(1e6);
  const std::vector<Cplx16s> block = Numbered(0, kBlock);
  const auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  ring.Resize(kRingSamples, k16s);
  const long before = minorFaults();
  int stored = 0;
  for (; stored + kBlock < kRingSamples; stored += kBlock) {  // all but the last block: no discard
    ring.Append(block.data(), kBlock, nullptr, 0, 0);
  }
  EXPECT_LT(minorFaults() - before, 64);
  EXPECT_EQ(ring.SamplesInBuffer(), static_cast<uint64_t>(stored));
}

}  // namespace

}  // namespace instrument_test
