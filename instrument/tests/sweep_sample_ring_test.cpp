// The sample ring between the sweep transfer thread and the work threads:
// space a work thread releases is written again only once every older block
// is released too, since the work threads finish their steps in any order.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "dsp/types.h"
#include "instrument/rings/sweep_sample_ring.h"

namespace instrument_test {

namespace {

constexpr int64_t kBlock = 4;
constexpr int64_t kBlocks = 3;

template <size_t N>
std::array<Cplx16s, N> Filled(int16_t value) {
  std::array<Cplx16s, N> samples;
  samples.fill({value, value});
  return samples;
}

// A newer step's run of blocks (one or several, released in one call) is
// taken in while an older block is still being read.
TEST(SweepSampleRing, BlocksReleasedAheadOfAnOlderOneAreFreedWithIt) {
  for (const int64_t run : {1, 2}) {
    SCOPED_TRACE(run);
    instrument::SweepSampleRing ring;
    ASSERT_TRUE(ring.Allocate(kBlock * kBlocks, kBlock));
    const auto first = Filled<kBlock * kBlocks>(1);
    EXPECT_FALSE(ring.Write(first.data(), kBlock * kBlocks));
    const int64_t older = 0;
    const int64_t newer = kBlock;

    // The ring is full: the writer waits for space.
    const auto next = Filled<kBlock>(2);
    std::promise<bool> written;
    std::future<bool> writeDone = written.get_future();
    std::thread writer([&] { written.set_value(ring.Write(next.data(), kBlock)); });

    // The newer blocks' reader finishes first; the older block is still being read.
    ring.ReleaseBlocks(newer, run);
    EXPECT_EQ(writeDone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the writer took space ahead of a block still being read";
    EXPECT_EQ(ring.At(older)[0].re, 1);
    EXPECT_EQ(ring.At(older)[kBlock - 1].re, 1);

    ring.ReleaseBlocks(older, 1);
    EXPECT_TRUE(writeDone.get());
    writer.join();
    EXPECT_EQ(ring.At(older)[0].re, 2);
    // The released blocks were freed together: their space takes writes at once.
    for (int64_t k = 1; k <= run; ++k) {
      EXPECT_FALSE(ring.Write(next.data(), kBlock));
      EXPECT_EQ(ring.At(k * kBlock)[0].re, 2);
    }
  }
}

// Short sweeps empty the ring after each one: the next is written from the
// ring's start again (memory still in the caches), while a block still held
// keeps every later block where the count of blocks puts it.
TEST(SweepSampleRing, AnEmptiedRingIsWrittenFromItsStartAgain) {
  instrument::SweepSampleRing ring;
  ASSERT_TRUE(ring.Allocate(kBlock * kBlocks, kBlock));
  const auto one = Filled<kBlock>(1);
  const auto two = Filled<kBlock>(2);
  const auto three = Filled<kBlock>(3);

  ring.Write(one.data(), kBlock);  // block 0
  ring.Write(two.data(), kBlock);  // block 1, while block 0 is held
  EXPECT_EQ(ring.IndexOf(1), kBlock);
  ring.ReleaseBlocks(ring.IndexOf(0), 1);
  ring.ReleaseBlocks(ring.IndexOf(1), 1);

  ring.Write(three.data(), kBlock);  // block 2, into the emptied ring
  EXPECT_EQ(ring.IndexOf(2), 0);
  EXPECT_EQ(ring.At(ring.IndexOf(2))[0].re, 3);
  ring.Write(one.data(), kBlock);  // block 3
  ring.Write(two.data(), kBlock);  // block 4: the ring is full again
  EXPECT_EQ(ring.IndexOf(4), 2 * kBlock);
  EXPECT_EQ(ring.At(ring.IndexOf(4))[0].re, 2);
}

}  // namespace

}  // namespace instrument_test
