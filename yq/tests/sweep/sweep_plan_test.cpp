// The sweep plan as arithmetic: FFT geometry, the steps that cover a span,
// the packets and fetch words of each step, the aux padding of a sweep, the
// published geometry and the low-frequency corrections.

#include "yq/engines/sweep/sweep_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"

namespace yq_test {

namespace {

struct Plan : yq::SweepPlan {
  yq::SweepSettings settings;
  yq::SweepBinOffsets offsets;
  YqStatus status = yqNoError;
};

Plan Build(yq::SweepSettings settings, const yq::SweepPlanDevice& device = {}) {
  yq::Corrections corrections;
  yq::YQ70Config frontEnd;
  Plan plan;
  plan.status = yq::PlanSweep(settings, device, corrections, frontEnd, plan, plan.offsets);
  plan.settings = settings;
  return plan;
}

yq::SweepSettings Span(double start, double stop, double rbw = 30000.0) {
  yq::SweepSettings s;
  s.startFreq = start;
  s.stopFreq = stop;
  s.rbw = rbw;
  s.vbw = rbw;
  return s;
}

// Plans whose buffers pass the bound every library keeps are refused before
// anything is allocated. A fine RBW over a wide span is what reaches it: RBW
// 100 Hz with the flat top over the whole span is 1.4 G points, two traces of
// 5 GB each.
TEST(SweepPlanTest, PlansPastTheMemoryBoundAreRefused) {
  struct Case {
    const char* what;
    double start, stop, rbw;
    YqWindowType window;
    YqStatus expected;
  };
  const Case cases[] = {
      {"RBW 100 Hz over the whole span", 9e3, 20e9, 100.0, yqWindowFlatTop, yqAllocationErr},
      {"RBW 100 Hz over 1 GHz: 68 M points", 1e9, 2e9, 100.0, yqWindowFlatTop, yqAllocationErr},
      {"RBW 500 Hz, Nuttall, over the whole span", 9e3, 20e9, 500.0, yqWindowNuttall, yqAllocationErr},
      {"RBW 100 Hz over 10 MHz", 1e9, 1.01e9, 100.0, yqWindowFlatTop, yqNoError},
      {"RBW 2 kHz over the whole span: 341 MB of traces", 9e3, 20e9, 2000.0, yqWindowFlatTop, yqNoError},
  };
  for (const Case& c : cases) {
    yq::SweepSettings s = Span(c.start, c.stop, c.rbw);
    s.window = c.window;
    EXPECT_EQ(Build(s).status, c.expected) << c.what;
  }
}

TEST(SweepPlanTest, GeometryFollowsRBWWindowAndVBW) {
  struct Case {
    const char* what;
    double rbw, vbw;
    YqWindowType window;
    int windowLength, fftSize, averages;
  };
  const Case cases[] = {
      {"10 MHz flat top: 23 made even, 32 raised to 64", 10e6, 10e6, yqWindowFlatTop, 22, 64, 1},
      {"VBW above the RBW is one average", 10e6, 20e6, yqWindowFlatTop, 22, 64, 1},
      {"VBW a third of the RBW", 30000.0, 10000.0, yqWindowFlatTop, 7720, 8192, 3},
      {"rectangular 100 kHz", 100e3, 100e3, yqWindowRect, 614, 1024, 1},
  };
  for (const Case& c : cases) {
    yq::SweepSettings s = Span(100e6, 200e6, c.rbw);
    s.vbw = c.vbw;
    s.window = c.window;
    const Plan plan = Build(s);
    EXPECT_EQ(plan.setup.windowLength, c.windowLength) << c.what;
    EXPECT_EQ(plan.setup.fftSize, c.fftSize) << c.what;
    EXPECT_EQ(plan.setup.zeroPad, c.fftSize - c.windowLength) << c.what;
    EXPECT_EQ(plan.setup.averageCount, c.averages) << c.what;
    const double w = DSP::GetWindowBandwidth(static_cast<DSP::SpectrumWindowType>(c.window));
    EXPECT_DOUBLE_EQ(plan.settings.actualRBW, w * 61.44e6 / c.windowLength) << c.what;
    EXPECT_DOUBLE_EQ(plan.settings.binSize, 61.44e6 / c.fftSize) << c.what;
    // Every FFT of the averages fits the step's packets.
    const int64_t needed = c.windowLength + int64_t{c.averages - 1} * (c.fftSize / 4);
    EXPECT_GE(int64_t{plan.setup.packetsPerStep} * 2048, needed) << c.what;
    EXPECT_LT(int64_t{plan.setup.packetsPerStep - 1} * 2048, needed) << c.what;
  }
}

TEST(SweepPlanTest, StepsCoverTheSpanAndTheTraceStaysInsideThem) {
  struct Case {
    double start, stop;
    int first, last;
  };
  const Case cases[] = {
      {1e6, 30e6, 1, 1},            // step 2's low edge is above the start
      {38.4e6, 100e6, 2, 4},        // an edge belongs to the step above it
      {299.0e6, 300.0e6, 10, 11},   // across the seam of the hand-placed steps
      {14.99e9, 15e9, 489, 489},    // no low edge above the start: the last step
      {9e3, 15e9, 1, 489},
  };
  for (const Case& c : cases) {
    const Plan plan = Build(Span(c.start, c.stop));
    ASSERT_FALSE(plan.setup.patches.empty());
    EXPECT_EQ(plan.setup.patches.front().loStep, c.first) << c.start;
    EXPECT_EQ(plan.setup.patches.back().loStep, c.last) << c.start;
    EXPECT_EQ(plan.setup.stepCount, c.last - c.first + 1);
    EXPECT_EQ(plan.setup.patches.front().lowestStep, c.first == 1);
    // The trace is read from the stitched bins only.
    int64_t stitched = 0;
    for (const yq::PatchSetup& p : plan.setup.patches) stitched += p.binCount;
    EXPECT_LE(plan.setup.startBin + int64_t{plan.settings.sweepSize}, stitched) << c.start;
    EXPECT_EQ(plan.settings.sweepSize,
              static_cast<int>((c.stop - c.start) / plan.settings.binSize + 2.0));
  }
}

// The trace runs two bins past the stop: a stop just below a step's upper
// edge needs the next step for them.
TEST(SweepPlanTest, StopNearTheLastStepsEdgeAddsAStep) {
  const yq::LOStep step = yq::GetLOStep(20);
  yq::SweepSettings s = Span(step.lowEdge + 1e6, step.highEdge - 1000.0);
  const Plan plan = Build(s);
  EXPECT_EQ(plan.setup.patches.back().loStep, 21);

  s.stopFreq = step.highEdge - 10 * plan.settings.binSize;
  EXPECT_EQ(Build(s).setup.patches.back().loStep, 20) << "well inside: no extra step";
}

TEST(SweepPlanTest, PacketsFetchWordsAndAuxPadding) {
  // One step at 10 MHz RBW needs one packet; the sweep time asks for more.
  auto withPackets = [](int steps, int packets) {
    const yq::LOStep first = yq::GetLOStep(100);
    yq::SweepSettings s = Span(first.lowEdge + 1e6, yq::GetLOStep(100 + steps - 1).highEdge - 5e6, 10e6);
    s.sweepTime = steps * (packets * 2048 / 61.44e6 + 25e-6);
    return Build(s);
  };
  struct Case {
    int steps, packets;
    uint32_t aux;
  };
  for (const Case c : {Case{3, 5, 1}, Case{4, 2, 4}, Case{1, 8, 4}, Case{2, 3, 2}}) {
    const Plan plan = withPackets(c.steps, c.packets);
    ASSERT_EQ(plan.setup.stepCount, c.steps);
    ASSERT_EQ(plan.setup.packetsPerStep, c.packets);
    EXPECT_EQ(plan.commands.GetCommandCount(), c.steps) << "one packet a step";
    EXPECT_EQ(plan.commands.GetTotalXferCount(), uint32_t(c.steps * c.packets));
    EXPECT_EQ(plan.commands.GetTotalAuxCount(), c.aux);
    EXPECT_EQ((plan.commands.GetTotalXferCount() + plan.commands.GetTotalAuxCount()) % 4, 0u);
    // More packets average more FFTs.
    EXPECT_EQ(plan.setup.averageCount, (c.packets * 2048 - plan.setup.windowLength) / 16 + 1);
  }

  // 256 packets: 255 in one fetch word, the last one in a packet of its own.
  const Plan big = withPackets(1, 256);
  ASSERT_EQ(big.commands.GetCommandCount(), 2);
  EXPECT_EQ(big.commands.GetXferCount(0), 255u);
  EXPECT_EQ(big.commands.GetXferCount(1), 1u);
  EXPECT_EQ(big.commands.GetAuxPacketCount(1), 4u);
}

TEST(SweepPlanTest, LowFrequencyCorrectionsFollowTheScale) {
  yq::SweepSettings s = Span(9e3, 20e6);
  const Plan db = Build(s);
  ASSERT_FALSE(db.offsets.values.empty());
  EXPECT_TRUE(db.offsets.add);

  s.scale = yqScaleLin;
  const Plan lin = Build(s);
  ASSERT_EQ(lin.offsets.values.size(), db.offsets.values.size());
  EXPECT_FALSE(lin.offsets.add);
  for (size_t i = 0; i < db.offsets.values.size(); ++i) {
    EXPECT_NEAR(lin.offsets.values[i], std::pow(10.0, db.offsets.values[i] / 20.0), 1e-5);
  }

  s.scale = yqScaleFullScale;
  EXPECT_TRUE(Build(s).offsets.values.empty()) << "full-scale traces stay uncorrected";
}

TEST(SweepPlanTest, UARTBytesGoOutOnceBeforeTheirStep) {
  const std::vector<yq::GPIOSweepStep> list = {{100e6, 0x11}, {105e6, 0x22}, {200e6, 0x33}, {5e9, 0x44}};
  yq::SweepPlanDevice device;
  device.gpioPort = yqGPIOUARTSweep;
  device.gpioSweep = &list;
  const Plan plan = Build(Span(90e6, 300e6), device);
  // The UART word (opcode 0x27) of each step's packet, if any.
  std::vector<uint32_t> sent;
  for (int i = 0; i < plan.commands.GetCommandCount(); ++i) {
    const uint32_t* words = plan.commands.GetCommand(i);
    for (int w = 0; w < yq::CommandList::CMD_SIZE_WORDS; ++w) {
      if ((words[w] >> 24) == 0x27) sent.push_back(words[w] & 0xFF);
    }
  }
  EXPECT_EQ(sent, (std::vector<uint32_t>{0x22, 0x33})) << "the last entry below each step's centre, once";
}

TEST(SweepPlanTest, BestAttenuator) {
  struct Case {
    int atten;
    double ref;
    int expected;
  };
  for (const Case c : {Case{-1, -20.0, 0}, Case{-1, -19.9, 1}, Case{-1, 0.0, 4}, Case{-1, 5.1, 6}, Case{3, 10.0, 3}}) {
    EXPECT_EQ(yq::GetBestRFAtten({c.atten, c.ref}), c.expected) << c.ref;
  }
}

}  // namespace

}  // namespace yq_test
