// What the I/Q ring does alike under every family's marks (zr and yq's gaps,
// wz's read-point markers, kq's start time): the store mapped when it is
// sized, blocks stored across the end read back in order, a block that
// reaches the capacity discarding the whole content with one loss reported,
// and one producer with one consumer seeing an ordered stream or a loss.
// What each family keeps beside the samples is tested in its marks' file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "instrument/rings/iq_gap_marks.h"
#include "instrument/rings/iq_read_point_marks.h"
#include "instrument/rings/iq_start_time.h"
#include "platform/sanitizers.h"

namespace instrument_test {
namespace {

using instrument::IQGapMarks;
using instrument::IQReadPointMarks;
using instrument::IQStartTime;

// Each family's ring over complex float samples, with the marks' arguments
// that do not matter here. Loss() is the family's SampleLoss;
// kLossFollowsTheRead says that the flag is raised only by the read that
// delivers the gap (else the discard raises it).
struct GapRing {
  static constexpr const char* kName = "GapMarks";
  static constexpr bool kLossFollowsTheRead = true;
  instrument::IQCircularBuffer<IQGapMarks>::Store store;
  instrument::IQCircularBuffer<IQGapMarks> ring{store};
  void Resize(int samples) {
    ring.marks().SetSampleRate(1e6);
    ring.Resize(samples, IQGapMarks::kComplex32f);
  }
  void Append(const Cplx32f* samples, int n) { ring.Append(samples, n, nullptr, 0, 0); }
  int Read(Cplx32f* out, int want) {
    int got = 0, found = 0;
    int64_t time = 0;
    ring.Read(out, want, got, nullptr, 0, found, time, IQGapMarks::kComplex32f);
    return got;
  }
  bool Loss() { return ring.SampleLoss(); }
  void CheckMarks() const {}
};

struct ReadPointRing {
  static constexpr const char* kName = "ReadPointMarks";
  static constexpr bool kLossFollowsTheRead = false;
  instrument::IQCircularBuffer<IQReadPointMarks>::Store store;
  instrument::IQCircularBuffer<IQReadPointMarks> ring{store, 25.0, 80e6};
  void Resize(int samples) { ring.Resize(samples); }
  void Append(const Cplx32f* samples, int n) { ring.Append(samples, n, nullptr, 0, 0u, 0u, 0, 80e6, -1); }
  int Read(Cplx32f* out, int want) {
    int got = 0, found = 0, sec = 0, nsec = 0;
    bool loss = false;
    ring.Read(out, want, got, nullptr, 0, found, 0, 80e6, sec, nsec, IQReadPointMarks::kComplex32f, loss);
    return got;
  }
  bool Loss() { return ring.SampleLoss(); }
  void CheckMarks() const {}
};

struct StartTimeRing {
  static constexpr const char* kName = "StartTime";
  static constexpr bool kLossFollowsTheRead = false;
  instrument::IQCircularBuffer<IQStartTime>::Store store;
  instrument::IQCircularBuffer<IQStartTime> ring{store, 2.0571428571433274e-6};
  void Resize(int samples) { ring.Resize(samples); }
  void Append(const Cplx32f* samples, int n) { ring.Append(samples, n, 1, 0); }
  int Read(Cplx32f* out, int want) {
    int got = 0;
    ring.Read(out, want, got, 1);
    return got;
  }
  bool Loss() { return ring.SampleLoss() != 0; }
  // The start time is read whole while the producer moves it.
  void CheckMarks() const {
    int seconds = 0, millis = 0;
    ring.Inspect([&](const IQStartTime& start) { start.GetStartingTime(seconds, millis); });
    EXPECT_GE(millis, 0);
    EXPECT_LT(millis, 1000);
  }
};

template <typename Ring>
class IQRingVariants : public ::testing::Test {};
using Variants = ::testing::Types<GapRing, ReadPointRing, StartTimeRing>;
struct VariantName {
  template <typename Ring>
  static std::string GetName(int) {
    return Ring::kName;
  }
};
TYPED_TEST_SUITE(IQRingVariants, Variants, VariantName);

// Samples numbered from `first`: sample k is (first + k, -(first + k)).
std::vector<Cplx32f> NumberedFloats(int first, int n) {
  std::vector<Cplx32f> v(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    v[static_cast<size_t>(k)] = {static_cast<float>(first + k), -static_cast<float>(first + k)};
  }
  return v;
}

TYPED_TEST(IQRingVariants, BlocksAcrossTheEndReadBackInOrder) {
  TypeParam ring;
  ring.Resize(10);
  std::vector<Cplx32f> out(10);
  ring.Append(NumberedFloats(0, 6).data(), 6);
  EXPECT_EQ(ring.Read(out.data(), 4), 4);
  ring.Append(NumberedFloats(6, 6).data(), 6);  // positions 6..9, then 0..1
  EXPECT_EQ(ring.ring.SamplesInBuffer(), 8u);
  ASSERT_EQ(ring.Read(out.data(), 10), 8);  // more than held: only what is held
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(out[static_cast<size_t>(k)].re, 4.0f + static_cast<float>(k));
    EXPECT_EQ(out[static_cast<size_t>(k)].im, -(4.0f + static_cast<float>(k)));
  }
  EXPECT_EQ(ring.Read(out.data(), 5), 0);
  ring.Append(NumberedFloats(0, 2).data(), 2);
  EXPECT_EQ(ring.Read(out.data(), -3), 0);  // a negative request reads nothing
  EXPECT_EQ(ring.Read(out.data(), 0), 0);
  EXPECT_EQ(ring.ring.SamplesInBuffer(), 2u);
  EXPECT_FALSE(ring.Loss());
}

// A block that would fill the ring finds the client behind: what is stored
// goes, the block is kept whole, and one loss is reported by the time its
// first sample has been read.
TYPED_TEST(IQRingVariants, BlockThatReachesTheCapacityDiscardsTheWholeContent) {
  struct Case {
    int before, append;
    bool discards;
  };
  for (const Case c : {Case{0, 9, false}, Case{6, 3, false}, Case{6, 4, true}, Case{9, 1, true}, Case{0, 10, true}}) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.append);
    TypeParam ring;
    ring.Resize(10);
    if (c.before > 0) ring.Append(NumberedFloats(0, c.before).data(), c.before);
    ring.Append(NumberedFloats(100, c.append).data(), c.append);
    EXPECT_EQ(ring.ring.SamplesInBuffer(), static_cast<uint64_t>(c.discards ? c.append : c.before + c.append));
    std::vector<Cplx32f> out(10);
    ASSERT_GT(ring.Read(out.data(), 10), 0);
    EXPECT_EQ(out[0].re, c.before > 0 && !c.discards ? 0.0f : 100.0f);
    EXPECT_EQ(ring.Loss(), c.discards);
    EXPECT_FALSE(ring.Loss());
  }
}

// The ring's pages are mapped when it is sized, not on the producer's first
// pass: filling a freshly sized 32 MiB ring takes next to none of the 8192
// page faults that unmapped pages would cost (unless the kernel backs it with
// huge pages, when the count is low either way).
TYPED_TEST(IQRingVariants, FillingAFreshlySizedRingTakesNoPageFaults) {
#if defined(VANTREL_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer maps its shadow of the ring on first access";
#endif
  constexpr int kRingSamples = 4 << 20;  // 32 MiB of complex floats
  constexpr int kBlock = 16384;
  TypeParam ring;
  const std::vector<Cplx32f> block = NumberedFloats(0, kBlock);
  const auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  ring.Resize(kRingSamples);
  EXPECT_EQ(ring.store.size() * sizeof(ring.store[0]), static_cast<size_t>(kRingSamples) * sizeof(Cplx32f));
  const long before = minorFaults();
  int stored = 0;
  for (; stored + kBlock < kRingSamples; stored += kBlock) ring.Append(block.data(), kBlock);  // no discard
  EXPECT_LT(minorFaults() - before, 64);
  EXPECT_EQ(ring.ring.SamplesInBuffer(), static_cast<uint64_t>(stored));
}

// One producer, one consumer: every sample arrives once and in order, a gap
// only ever comes with the loss flag, and after a discard the stream restarts
// with a whole block.
TYPED_TEST(IQRingVariants, ConsumerSeesAnOrderedStreamOrALoss) {
  constexpr int kBlocks = 2000;
  constexpr int kBlock = 100;
  constexpr int kLast = kBlocks * kBlock - 1;
  TypeParam ring;
  ring.Resize(4096);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<Cplx32f> block(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
      // Sample numbers are exact in a float up to 2^24.
      for (int k = 0; k < kBlock; ++k) block[static_cast<size_t>(k)] = {static_cast<float>(b * kBlock + k), 0.0f};
      ring.Append(block.data(), kBlock);
    }
    done = true;
  });
  int expected = 0;
  int last = -1;
  // A family whose discard raises the flag may raise it before the read that
  // shows the gap, or while the read before that one runs.
  bool flagged = false;
  std::vector<Cplx32f> out(300);
  while (last != kLast && !(done && ring.ring.SamplesInBuffer() == 0)) {
    ring.CheckMarks();
    if (!TypeParam::kLossFollowsTheRead) flagged = ring.Loss() || flagged;
    const int got = ring.Read(out.data(), 300);
    const bool loss = ring.Loss();
    for (int k = 0; k < got; ++k) {
      const int value = static_cast<int>(out[static_cast<size_t>(k)].re);
      if (value != expected) {
        ASSERT_TRUE(loss || flagged) << "a gap without the loss flag at " << expected;
        ASSERT_GT(value, expected);
        ASSERT_EQ(value % kBlock, 0) << "after a discard the stream restarts with a whole block";
        flagged = false;
      }
      expected = value + 1;
      last = value;
    }
    if (!TypeParam::kLossFollowsTheRead) flagged = loss || flagged;
    if (got == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(last, kLast);
}

}  // namespace
}  // namespace instrument_test
