// The I/Q ring with zr's and yq's gap marks: the store sized per format,
// discard-on-overflow with the loss flag raised by the read that delivers the
// gap, trigger bookkeeping, time re-anchoring and the format conversions of
// Read.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "instrument/rings/iq_gap_marks.h"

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

TEST(IQGapRing, ReadConvertsBetweenFormatsAndSaturates) {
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

TEST(IQGapRing, UnknownFormatConsumesWithoutCopying) {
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

}  // namespace

}  // namespace instrument_test
