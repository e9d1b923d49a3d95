// The sample ring between the sweep transfer thread and the work threads:
// space a work thread releases is written again only once every older step
// is released too, since the work threads finish their steps in any order.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "dsp/types.h"
#include "instrument/rings/sweep_sample_ring.h"

namespace {

constexpr int64_t kStep = 4;
constexpr int64_t kSteps = 3;

void Widen(const Cplx16s* src, Cplx32f* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = {static_cast<float>(src[i].re), static_cast<float>(src[i].im)};
}

template <size_t N>
std::array<Cplx16s, N> Filled(int16_t value) {
  std::array<Cplx16s, N> samples;
  samples.fill({value, value});
  return samples;
}

TEST(SweepSampleRing, AStepReleasedAheadOfAnOlderOneIsFreedWithIt) {
  SweepSampleRing ring;
  ASSERT_TRUE(ring.Allocate(kStep * kSteps, kStep));
  const auto first = Filled<kStep * kSteps>(1);
  EXPECT_FALSE(ring.Write(first.data(), kStep * kSteps, Widen));
  const int64_t older = ring.ClaimStep();
  const int64_t newer = ring.ClaimStep();

  // The ring is full: the writer waits for space.
  const auto next = Filled<kStep>(2);
  std::promise<bool> written;
  std::future<bool> writeDone = written.get_future();
  std::thread writer([&] { written.set_value(ring.Write(next.data(), kStep, Widen)); });

  // The newer step's reader finishes first; the older step is still being read.
  ring.ReleaseStep(newer);
  EXPECT_EQ(writeDone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the writer took space ahead of a step still claimed";
  EXPECT_EQ(ring.At(older)[0].re, 1.0f);
  EXPECT_EQ(ring.At(older)[kStep - 1].re, 1.0f);

  ring.ReleaseStep(older);
  EXPECT_TRUE(writeDone.get());
  writer.join();
  EXPECT_EQ(ring.At(older)[0].re, 2.0f);
  // Both steps were freed together: the newer step's space takes a write at once.
  EXPECT_FALSE(ring.Write(next.data(), kStep, Widen));
  EXPECT_EQ(ring.At(newer)[0].re, 2.0f);
}

}  // namespace
