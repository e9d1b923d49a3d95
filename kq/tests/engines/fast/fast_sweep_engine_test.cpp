// The fast sweep engine against a simulated unit.

#include <gtest/gtest.h>

#include <cstdio>

#include "kq/engines/fast/fast_sweep_engine.h"
#include "kq/tests/engines/sweep_engine_fixture.h"

namespace kq_test {
namespace {

// Sweeps a simulated KQ10 once through the fast sweep engine and prints where the tone's peak
// lands. Build() makes the engine on the fixture's settings, link and calibration; FullSweep()
// then drives it until the whole trace is reported, and the printed line sets the peak's level
// beside the uncorrected level and the correction at its frequency.
class FastSweepEngineTest : public SweepEngineFixture {
 protected:
  std::unique_ptr<kq::FastSweepEngine> Build() {
    // Has to come first: the engine takes fft_ and video_ as raw pointers, which stay owned by the
    // fixture.
    BuildFastParts();
    return std::make_unique<kq::FastSweepEngine>(&settings_, fft_.get(), link_.get(), &corrections_, video_.get(),
                                                 &info_);
  }
  // The device's full-sweep loop.
  int FullSweep(kq::SweepEngine& engine, std::vector<double>& lo, std::vector<double>& hi) {
    int start = 0, stop = 0, calls = 0;
    while (stop < info_.sweepLength) {
      const kqStatus status = engine.GetPartialSweep(lo.data(), hi.data(), &start, &stop);
      EXPECT_EQ(status, kqNoError);
      // A failed call may leave stop short of the sweep length, so going on could loop forever;
      // the failed call isn't counted.
      if (status != kqNoError) break;
      ++calls;
    }
    return calls;
  }
};

TEST_F(FastSweepEngineTest, Explore) {
  // With the 20 MHz span around 500 MHz set below, the sweep covers 490 to 510 MHz and the tone
  // lies 0.3 MHz above the centre.
  OpenKQ10({{500.3e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(500e6, 20e6), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(10e3, 10e3, false), kqNoError);
  ASSERT_EQ(settings_.SetGainAtten(0, 1, false), kqNoError);
  auto engine = Build();
  std::vector<double> lo(info_.sweepLength), hi(info_.sweepLength);
  const int calls = FullSweep(*engine, lo, hi);
  const Peak p = FindPeak(hi);
  std::printf("calls %d N=%d len=%d start=%f bin=%f peak idx %d f %f lvl %f  unc %f corr0 %f\n", calls, fft_->fftSize,
              info_.sweepLength, info_.startFreq, info_.binSize, p.index, p.freq, p.level, UncorrectedDb(0.1, 0, 5),
              corrections_.GetCorrectionAt(p.freq, 0, 1, 1, 0.0, corrections_.GetBand(p.freq)));
}

}  // namespace
}  // namespace kq_test
