// The real-time plans' tables: FFT geometry, image columns, start bins, LO and
// calibration step, the register map and the lists, against values worked by
// hand from the instrument's rules.

#include "zr/engines/realtime/realtime_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "zr/core/settings/settings.h"
#include "zr/engines/realtime/hw_realtime_engine.h"
#include "zr/tests/realtime/realtime_test_host.h"

namespace zr_test {

using namespace zr;

namespace {


ZrRealTimeSettings Settings(double center, double span, double rbw) {
  return SettingsAt<ZrRealTimeSettings>(center, span, rbw);
}

HWRealTimePlan PlanHW(ZrRealTimeSettings& settings, ZrDeviceType type = zrDeviceTypeZR80A) {
  TestHost host(type);
  return PlanHWRealTime(host.PlanRecord(), settings);
}

float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(RealTimeHWPlanTest, FFTLengthAndWindowFollowTheClampedRBW) {
  struct Case {
    double rbw;
    int fftSize;
    int windowLength;
  };
  // Nuttall window, 2.0212 bins: n = trunc(2.0212 x 250e6 / rbw), made even.
  const Case cases[] = {
      {100e3, 8192, 5052},   // n = 5053 -> 5052
      {30e3, 16384, 16384},  // n = 16842 rounds up to 32768: both capped
      {20e3, 16384, 16384},  // below 30 kHz: planned at 30 kHz
      {1e6, 512, 504},       // n = 505 -> 504, N raised to 512
      {20e6, 512, 50},       // above 10 MHz: planned at 10 MHz, n = 50
  };
  for (const Case& c : cases) {
    ZrRealTimeSettings s = Settings(1e9, 100e6, c.rbw);
    const HWRealTimePlan plan = PlanHW(s);
    EXPECT_EQ(plan.setup.fftSize, c.fftSize) << c.rbw;
    EXPECT_EQ(plan.windowLength, c.windowLength) << c.rbw;
    EXPECT_EQ(plan.setup.zeroPad, c.fftSize - c.windowLength) << c.rbw;
    EXPECT_EQ(s.rbw, c.rbw) << "the clamped RBW is not written back";
    EXPECT_DOUBLE_EQ(s.actualRBW, 2.0212 * 250e6 / c.windowLength) << c.rbw;
    EXPECT_DOUBLE_EQ(s.poi, 1.5 * c.fftSize / 250e6) << c.rbw;
    EXPECT_FLOAT_EQ(plan.setup.fftGainDb, static_cast<float>(6.02 * std::log2(c.fftSize / 2048.0)));
  }
}

TEST(RealTimeHWPlanTest, WindowIsCentredWithItsPeakJustBelowTwoToThe17) {
  ZrRealTimeSettings s = Settings(1e9, 100e6, 100e3);
  const HWRealTimePlan plan = PlanHW(s);
  const std::vector<int32_t>& w = plan.integerWindow;
  ASSERT_EQ(w.size(), 8192u);
  // 5052 points after 1570 zeros.
  EXPECT_TRUE(std::all_of(w.begin(), w.begin() + 1570, [](int32_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(w.begin() + 1570 + 5052, w.end(), [](int32_t v) { return v == 0; }));
  EXPECT_EQ(*std::max_element(w.begin(), w.end()), 131058);  // 0.9999 x 131072, truncated
  EXPECT_EQ(w[1570 + 100], w[1570 + 5051 - 100])
      << "symmetric: the instrument mirrors the half it gets";
  double sum = 0;
  for (int32_t v : w) sum += v / 131072.0;
  EXPECT_NEAR(plan.setup.windowGainDb, 20 * std::log10(8192 / sum), 1e-3);
}

TEST(RealTimeHWPlanTest, ColumnsKeepAtLeast384UnlessOneBinEach) {
  struct Case {
    double span;
    double rbw;
    int binsPerColumn;
    int width;
    int sweepSize;
  };
  const Case cases[] = {
      // N 16384: 1024 columns of 16 bins across 250 MHz; 160 MHz -> 655.
      {160e6, 30e3, 16, 655, 10480},
      // 50 MHz: 204 columns of 16 bins, 409 of 8.
      {50e6, 30e3, 8, 409, 3272},
      // N 8192 (100 kHz): 1024 columns of 8 bins; 60 MHz -> 245, 491 of 4.
      {60e6, 100e3, 4, 491, 1964},
      // N 512: one bin per column from the start.
      {100e6, 1e6, 1, 204, 204},
  };
  for (const Case& c : cases) {
    ZrRealTimeSettings s = Settings(1e9, c.span, c.rbw);
    const HWRealTimePlan plan = PlanHW(s);
    EXPECT_EQ(plan.setup.binsPerColumn, c.binsPerColumn) << c.span;
    EXPECT_EQ(s.frameWidth, c.width) << c.span;
    EXPECT_EQ(s.frameHeight, 256);
    EXPECT_EQ(s.sweepSize, c.sweepSize) << c.span;
    EXPECT_LT(s.frameWidth, 768) << "a frame fits the instrument's 48 segments";
  }
}

TEST(RealTimeHWPlanTest, LOAboveTheSpanSelectsItsCalibrationStep) {
  struct Case {
    double center;
    int loIndex;
    int correctionStep;
  };
  // LO = (center + 50 MHz + 15.625 MHz) on the 7.8125 MHz grid; k = LO / 7.8125 MHz - 5.
  const Case cases[] = {
      {11e9 - 65.625e6, 1403, 280},        // not the rounded 1403 / 5 = 281
      {6.1953125e9 - 65.625e6, 788, 157},  // not 158
      {1e9, 131, 26},                      // LO 1.0625 GHz: 136 - 5, 26.2 -> 26
  };
  for (const Case& c : cases) {
    ZrRealTimeSettings s = Settings(c.center, 100e6, 30e3);
    const HWRealTimePlan plan = PlanHW(s);
    EXPECT_EQ(plan.loIndex, c.loIndex) << c.center;
    EXPECT_EQ(plan.correctionStep, c.correctionStep) << c.center;
    EXPECT_DOUBLE_EQ(plan.loHz, (c.loIndex + 5) * 7812500.0) << c.center;
  }
}

TEST(RealTimeHWPlanTest, NetworkedUnitsAreSentTheStartBinPlusTwoAndReportTheSameStart) {
  ZrRealTimeSettings usb = Settings(1e9, 100e6, 30e3);
  ZrRealTimeSettings net = usb;
  const HWRealTimePlan a = PlanHW(usb);
  const HWRealTimePlan b = PlanHW(net, zrDeviceTypeZR80C);
  // LO 1.0625 GHz, bin 0 at 812.5 MHz; 950 MHz is 9011.2 bins above it.
  EXPECT_EQ(a.setup.startBin, 9011);
  EXPECT_EQ(b.setup.startBin, 9011);
  EXPECT_EQ(a.registers.reg33 & 0xFFFF, 9011u);
  EXPECT_EQ(b.registers.reg33 & 0xFFFF, 9013u);
  EXPECT_EQ(a.registers.reg33 >> 16, 4u) << "log2 of 16 bins per column";
  EXPECT_DOUBLE_EQ(usb.actualStartFreq, 812.5e6 + 9013 * (250e6 / 16384));
  EXPECT_DOUBLE_EQ(net.actualStartFreq, usb.actualStartFreq);
  EXPECT_DOUBLE_EQ(usb.binSize, 250e6 / 16384);
}

TEST(RealTimeHWPlanTest, RegistersCarryThePixelMappingAndDetector) {
  for (ZrDetector detector : {zrDetectorAverage, zrDetectorMinMax}) {
    ZrRealTimeSettings s = Settings(1e9, 100e6, 30e3);
    s.detector = detector;
    s.frameRef = -10.0;
    s.frameScale = 80.0;
    const HWRealTimePlan plan = PlanHW(s);
    const instrument::RealTimeSetup& u = plan.setup;
    EXPECT_EQ(plan.registers.reg30, 16384u);
    EXPECT_FLOAT_EQ(
        FloatOf(plan.registers.reg31),
        static_cast<float>(-(-10.0 - 80.0 + u.fftGainDb - u.windowGainDb - plan.levelOffset) / 10));
    EXPECT_FLOAT_EQ(FloatOf(plan.registers.reg32), static_cast<float>(25.5 / 0.8));
    // F = trunc(2 x 15258.79 / 30) = 1017; the unit gets half of it.
    EXPECT_EQ(u.fftsPerFrame, 1017);
    EXPECT_EQ(plan.registers.reg34, (detector == zrDetectorAverage ? 3u : 1u) | 508u << 16);
  }
}

TEST(RealTimeHWPlanTest, FetchIsOnePacketOfFrameTracesAndFourAuxBlocks) {
  ZrRealTimeSettings s = Settings(1e9, 100e6, 30e3);
  const HWRealTimePlan plan = PlanHW(s);
  ASSERT_EQ(plan.fetch.GetCommandCount(), 1);
  EXPECT_EQ(plan.fetch.GetAuxPacketCount(0), 4u);
  int frameFetches = 0;
  int traceFetches = 0;
  const uint8_t* packet = plan.fetch.GetCommandPtr(0);
  for (int i = 0; i < CommandList::kPacketBytes / 4; ++i) {
    uint32_t word;
    std::memcpy(&word, packet + 4 * i, 4);
    frameFetches += (word >> 24) == 0x21;
    traceFetches += (word >> 24) == 0x20;
  }
  EXPECT_EQ(frameFetches, 48);
  EXPECT_EQ(traceFetches, 8);
  EXPECT_EQ(48 * 8192 + 8 * 8192 + 4 * 8192, HWRealTimeEngine::kBlockBytes);
}

// ---------------------------------------------------------------- software

SWRealTimePlan PlanSW(ZrRealTimeSettings& settings, ZrDeviceType type = zrDeviceTypeZR80A,
                      bool preselector = false) {
  TestHost host(type, preselector);
  return PlanSWRealTime(host.PlanRecord(), settings);
}

// The streaming word (opcode 0x13) of a list.
uint32_t StreamingWord(const CommandList& list) {
  for (int p = 0; p < list.GetCommandCount(); ++p) {
    for (int i = 0; i < CommandList::kPacketBytes / 4; ++i) {
      uint32_t word;
      std::memcpy(&word, list.GetCommandPtr(p) + 4 * i, 4);
      if ((word >> 24) == 0x13) return word;
    }
  }
  return 0;
}

TEST(RealTimeSWPlanTest, ColumnsHalveUntilTheImageIsBelow1024Wide) {
  struct Case {
    double span;
    double rbw;
    int fftSize;
    int binsPerColumn;
    int width;
  };
  const Case cases[] = {
      // n = 67372 -> N 65536; 52429 bins: six halvings from 52431.
      {40e6, 1500, 65536, 64, 819},
      // n = 3368 -> N 4096; 1638 bins: 1640 halved once (not above 2047 before).
      {20e6, 30e3, 4096, 2, 820},
      // 1020 bins keep one bin per column; 1022 halve.
      {1020.0 / 4096 * 50e6, 30e3, 4096, 1, 1022},
      {1022.0 / 4096 * 50e6, 30e3, 4096, 2, 512},
      // RBW above 800 kHz: planned at 800 kHz, n = 126 -> N 128.
      {1e6, 2e6, 128, 1, 5},
  };
  for (const Case& c : cases) {
    ZrRealTimeSettings s = Settings(1e9, c.span, c.rbw);
    const SWRealTimePlan plan = PlanSW(s);
    EXPECT_EQ(plan.setup.fftSize, c.fftSize) << c.span;
    EXPECT_EQ(plan.setup.binsPerColumn, c.binsPerColumn) << c.span;
    EXPECT_EQ(s.frameWidth, c.width) << c.span;
    EXPECT_EQ(s.sweepSize, c.binsPerColumn * c.width) << c.span;
    EXPECT_DOUBLE_EQ(s.binSize, 50e6 / c.fftSize);
    EXPECT_DOUBLE_EQ(s.poi, 1.5 * c.fftSize / 50e6);
    EXPECT_EQ(plan.setup.zeroPad, c.fftSize - plan.windowLength);
  }
}

TEST(RealTimeSWPlanTest, StartColumnSitsOnTheSpanStartAroundTheTunedFrequency) {
  ZrRealTimeSettings s = Settings(1e9, 20e6, 30e3);
  const SWRealTimePlan plan = PlanSW(s);
  // LO step 26 (upper edge 1.01 GHz): LO 1054.6875 MHz, and the NCO 736
  // steps of 244140.625 Hz below 1179.6875 MHz reaches 1 GHz exactly.
  EXPECT_EQ(plan.loStep, 26);
  EXPECT_DOUBLE_EQ(plan.patch.loFrequencyMHz, 1054.6875);
  EXPECT_EQ(plan.patch.ncoWord, 736u);
  EXPECT_DOUBLE_EQ(plan.patch.tunedFrequency, 1e9);
  // (2048 - trunc(819.2 + 1)) / 2 bins per column.
  EXPECT_EQ(plan.setup.startColumn, 614);
  EXPECT_EQ(plan.setup.startBin, 1228);
  EXPECT_DOUBLE_EQ(s.actualStartFreq, 1e9 - 25e6 + 1228 * 12207.03125);
  EXPECT_LE(s.actualStartFreq, 990e6);
  EXPECT_GE(s.actualStartFreq + s.sweepSize * s.binSize, 1010e6);
  EXPECT_EQ(StreamingWord(plan.start), 0x13010000u | 736u) << "decimation 1 at 50 MS/s";
  ASSERT_EQ(plan.fetch.GetCommandCount(), 1);
  EXPECT_EQ(plan.fetch.GetXferCount(0), 127u);
  EXPECT_EQ(plan.fetch.GetAuxPacketCount(0), 1u);
}

TEST(RealTimeSWPlanTest, NetworkedUnitsDecimateTheir200MSsByFour) {
  ZrRealTimeSettings s = Settings(1e9, 20e6, 30e3);
  const SWRealTimePlan plan = PlanSW(s, zrDeviceTypeZR80C);
  EXPECT_EQ(plan.hardwareDecimation, 4);
  EXPECT_EQ(StreamingWord(plan.start) >> 16, 0x1304u);
}

TEST(RealTimeSWPlanTest, PreselectorCorrectsTheTraceBelow645MHzAndLimitsTheSpan) {
  struct Case {
    double center;
    bool preselector;
    ZrStatus status;
  };
  const Case cases[] = {
      {300e6, true, zrNoError},      // filter 9, 271..433 MHz, covers 280..320 MHz
      {640e6, true, zrSpanLimited},  // filter 10 ends at 644.4 MHz, the span at 660 MHz
      {700e6, false, zrNoError},     // above the preselected band: no filter, no correction
  };
  for (const Case& c : cases) {
    ZrRealTimeSettings s = Settings(c.center, 40e6, 30e3);
    const SWRealTimePlan plan = PlanSW(s, zrDeviceTypeZR80A, true);
    EXPECT_EQ(plan.status, c.status) << c.center;
    EXPECT_EQ(plan.patch.useCorrection, c.preselector) << c.center;
    if (c.preselector) {
      EXPECT_GE(plan.patch.correction.capacity, s.sweepSize) << c.center;
    }
  }
}

}  // namespace

}  // namespace zr_test
