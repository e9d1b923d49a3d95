// The I/Q ring with a start time in seconds and milliseconds (kq): overflow,
// start times and the loss flag.

#include "instrument/rings/iq_start_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace instrument_test {
namespace {

using instrument::IQStartTime;

// One sample period at 486111.111 samples per second, in seconds.
constexpr double kSamplePeriod = 2.0571428571433274e-6;

// The ring with the store it lives in.
struct Ring {
  instrument::IQCircularBuffer<IQStartTime>::Store store;
  instrument::IQCircularBuffer<IQStartTime> buffer{store, kSamplePeriod};

  void Resize(int capacity) { buffer.Resize(capacity); }
  int Capacity() const { return buffer.Capacity(); }
  int Size() const { return static_cast<int>(buffer.SamplesInBuffer()); }
  void Append(const Cplx32f* src, int count, int seconds, int millis) { buffer.Append(src, count, seconds, millis); }
  void Read(Cplx32f* dst, int want, int& got, int decimation) { buffer.Read(dst, want, got, decimation); }
  void Purge() { buffer.Clear(); }
  int SampleLoss() { return buffer.SampleLoss(); }
  void GetStartingTime(int& seconds, int& millis) const {
    buffer.Inspect([&](const IQStartTime& start) { start.GetStartingTime(seconds, millis); });
  }
};

// Samples numbered from `first`, the number in both parts.
std::vector<Cplx32f> Counting(int first, int count) {
  std::vector<Cplx32f> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    v[i] = {static_cast<float>(first + i), -static_cast<float>(first + i)};
  }
  return v;
}

TEST(IQStartTimeRing, AppendThatReachesTheFreeSpaceDropsTheWholeContentAndFlagsTheLoss) {
  Ring ring;
  ring.Resize(10);
  ring.Append(Counting(0, 9).data(), 9, 5, 100);  // 9 is below the free space 10
  EXPECT_EQ(ring.Size(), 9);
  EXPECT_EQ(ring.SampleLoss(), 0);

  ring.Append(Counting(100, 1).data(), 1, 7, 250);  // 1 reaches the free space 1
  EXPECT_EQ(ring.Size(), 1);
  int seconds = 0, millis = 0;
  ring.GetStartingTime(seconds, millis);
  EXPECT_EQ(seconds, 7);
  EXPECT_EQ(millis, 250);
  std::vector<Cplx32f> out(4);
  int got = -1;
  ring.Read(out.data(), 4, got, 1);
  ASSERT_EQ(got, 1);
  EXPECT_EQ(out[0].re, 100.0f);
  EXPECT_EQ(ring.SampleLoss(), 1);  // once
  EXPECT_EQ(ring.SampleLoss(), 0);
}

TEST(IQStartTimeRing, ReadsMoveTheStartTimeByTheTruncatedDurationRead) {
  struct Case {
    int want, decimation, startSeconds, startMillis, seconds, millis;
  };
  const Case cases[] = {
      {4096, 4, 10, 990, 11, 23},  // 16384 samples: 33.7 ms, truncated to 33
      {100, 4, 10, 990, 10, 990},  // 0.82 ms truncates to nothing
      {4096, 1, 0, 0, 0, 8},       // 8.4 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Ring ring;
    ring.Resize(8192);
    ring.Append(Counting(0, 5000).data(), 5000, c.startSeconds, c.startMillis);
    std::vector<Cplx32f> out(static_cast<size_t>(c.want));
    int got = 0;
    ring.Read(out.data(), c.want, got, c.decimation);
    int seconds = 0, millis = 0;
    ring.GetStartingTime(seconds, millis);
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(millis, c.millis);
  }
}

// A reader that takes less than a millisecond of samples at a time still
// sees the start time run on with them: 40 reads of 100 samples are 8.2 ms.
TEST(IQStartTimeRing, ReadsShorterThanAMillisecondAddUpTheirDurations) {
  Ring ring;
  ring.Resize(8192);
  ring.Append(Counting(0, 5000).data(), 5000, 3, 995);
  std::vector<Cplx32f> out(100);
  int got = 0;
  for (int i = 0; i < 40; ++i) {
    ring.Read(out.data(), 100, got, 1);
    ASSERT_EQ(got, 100);
  }
  int seconds = 0, millis = 0;
  ring.GetStartingTime(seconds, millis);
  EXPECT_EQ(seconds, 4);
  EXPECT_EQ(millis, 3);
}

TEST(IQStartTimeRing, ResizeKeepsAPendingLossButPurgeClearsIt) {
  Ring ring;
  ring.Resize(4);
  ring.Append(Counting(0, 4).data(), 4, 0, 0);  // reaches the free space: loss
  ring.Resize(8);
  EXPECT_EQ(ring.Capacity(), 8);
  EXPECT_EQ(ring.Size(), 0);
  EXPECT_EQ(ring.SampleLoss(), 1);

  ring.Append(Counting(0, 8).data(), 8, 0, 0);
  ring.Purge();
  EXPECT_EQ(ring.Size(), 0);
  EXPECT_EQ(ring.SampleLoss(), 0);
}

TEST(IQStartTimeRing, AppendLongerThanTheRingStopsTheProcess) {
  EXPECT_DEATH(
      {
        Ring ring;
        ring.Resize(4);
        ring.Append(Counting(0, 5).data(), 5, 0, 0);
      },
      "count <= capacity");
}

}  // namespace
}  // namespace instrument_test
