// The FFT size and block-count arithmetic of the sweep plans.

#include <gtest/gtest.h>

#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/fft_size.h"

namespace wz_test {
using namespace wz;
namespace {

TEST(SweepPlanArithmetic, FFTSizeFollowsRbwAndWindow) {
  struct Case {
    double rbw;
    int shape;
    int fft;
    int zeroFill;
  };
  for (const Case c : {Case{10e3, 0, 16384, 224}, Case{10e3, 2, 65536, 65536 - 21200},
                       Case{300e3, 1, 1024, 19}, Case{161.6e6, 0, 1, 0}, Case{212e6, 2, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rbw << " shape " << c.shape);
    Settings50C settings;
    settings.rbw = c.rbw;
    settings.rbwShape = c.shape;
    int fft = 0;
    int zeroFill = 0;
    wz::GetFFTSizeInfo(&settings, fft, zeroFill);
    EXPECT_EQ(fft, c.fft);
    EXPECT_EQ(zeroFill, c.zeroFill);
  }
}

TEST(SweepPlanArithmetic, BlocksAndStepsFillWholeTransferPairs) {
  struct Case {
    int blocks, steps, wantBlocks, wantSteps;
  };
  for (const Case c : {Case{5, 3, 8, 4}, Case{48, 1, 64, 1}, Case{40, 1, 48, 1}, Case{1, 1, 16, 1},
                       Case{1, 5, 2, 8}, Case{3, 17, 4, 20}}) {
    SCOPED_TRACE(testing::Message() << c.blocks << " x " << c.steps);
    int blocks = c.blocks;
    int steps = c.steps;
    wz::SolvePPFStep(&blocks, &steps);
    EXPECT_EQ(blocks, c.wantBlocks);
    EXPECT_EQ(steps, c.wantSteps);
    EXPECT_EQ(blocks * steps % 16, 0);
  }
}

// A step must hold a whole FFT window: frames never read the next step's
// samples. An 8 kHz Nuttall RBW needs 32768 samples, more than the one
// block a fast wide sweep would otherwise give each step.
TEST(SweepPlanArithmetic, EveryStepHoldsAWholeWindow) {
  Settings50C settings;
  settings.rbw = 8e3;
  settings.vbw = 8e3;
  settings.rbwShape = 0;
  settings.sweepTime = 1e-5;
  int fft = 0;
  int zeroFill = 0;
  wz::GetFFTSizeInfo(&settings, fft, zeroFill);
  ASSERT_EQ(fft, 32768);
  int steps = 300;
  const int blocks = BlocksPerStep(settings, fft, 1, false, &steps);
  EXPECT_GE(blocks * kSamplesPerBlock, fft);
  EXPECT_EQ(blocks * steps % 16, 0);
}

}  // namespace
}  // namespace wz_test
