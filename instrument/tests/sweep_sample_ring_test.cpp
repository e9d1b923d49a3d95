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

namespace {

constexpr int64_t kBlock = 4;
constexpr int64_t kBlocks = 3;

void Widen(const Cplx16s* src, Cplx32f* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = {static_cast<float>(src[i].re), static_cast<float>(src[i].im)};
}

template <size_t N>
std::array<Cplx16s, N> Filled(int16_t value) {
  std::array<Cplx16s, N> samples;
  samples.fill({value, value});
  return samples;
}

TEST(SweepSampleRing, ABlockReleasedAheadOfAnOlderOneIsFreedWithIt) {
  SweepSampleRing ring;
  ASSERT_TRUE(ring.Allocate(kBlock * kBlocks, kBlock));
  const auto first = Filled<kBlock * kBlocks>(1);
  EXPECT_FALSE(ring.Write(first.data(), kBlock * kBlocks, Widen));
  const int64_t older = 0;
  const int64_t newer = kBlock;

  // The ring is full: the writer waits for space.
  const auto next = Filled<kBlock>(2);
  std::promise<bool> written;
  std::future<bool> writeDone = written.get_future();
  std::thread writer([&] { written.set_value(ring.Write(next.data(), kBlock, Widen)); });

  // The newer block's reader finishes first; the older block is still being read.
  ring.ReleaseBlock(newer);
  EXPECT_EQ(writeDone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the writer took space ahead of a block still being read";
  EXPECT_EQ(ring.At(older)[0].re, 1.0f);
  EXPECT_EQ(ring.At(older)[kBlock - 1].re, 1.0f);

  ring.ReleaseBlock(older);
  EXPECT_TRUE(writeDone.get());
  writer.join();
  EXPECT_EQ(ring.At(older)[0].re, 2.0f);
  // Both blocks were freed together: the newer block's space takes a write at once.
  EXPECT_FALSE(ring.Write(next.data(), kBlock, Widen));
  EXPECT_EQ(ring.At(newer)[0].re, 2.0f);
}

}  // namespace
