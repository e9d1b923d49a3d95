// Sweeps through the exported functions against the simulated units: a
// ZR80A on the simulated USB bus and a ZR80C on loopback UDP, opened and
// configured as a client does. A tone off its step's centre lands in its bin
// at its level in the normal and the fast sweep, two tones keep their level
// difference, a calibration offset of one step moves the reading by as much,
// 16 queued sweeps come back in start order, the fast sweep sets each
// position's GPIO state, after a timed-out or cut transfer one close and
// reopen sweeps again, a sweep too large for its point count or memory is
// refused by configure, and a long sweep time keeps the memory of a short one
// and still reads the tone.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/udp_unit.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/zr_api.h"
#include "zr/tests/support/heap_in_use.h"
#include "zr/tests/sweep/sweep_test_unit.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr int kSerial = 10000099;
constexpr double kToneDbm = -30.0;
constexpr double kCenter = 2.4e9;
constexpr double kOffCentreHz = 7.3e6;
constexpr uint16_t kGpioRegister = 0x1A0;

struct Geometry {
  double rbw = 0.0, vbw = 0.0, start = 0.0, binSize = 0.0;
  int points = 0;
  int PointOf(double hz) const { return static_cast<int>(std::lround((hz - start) / binSize)); }
  double FrequencyOf(int point) const { return start + point * binSize; }
};

struct Sweep {
  ZrStatus status = zrNoError;
  std::vector<float> min, max;
  int64_t time = 0;
};

class SweepApiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (device_ >= 0) zrCloseDevice(device_);
    udp_.reset();
    sim::usb::Bus::UnplugAll();
  }

  // An empty image: the flat fixture calibration.
  void OpenUsb(std::vector<uint8_t> calibrationImage = {}) {
    sim::zr::UnitOptions options;
    options.serial = kSerial;
    options.program = sim::zr::Program::kRun;
    options.calibrationImage = std::move(calibrationImage);
    usb_ = sim::zr::UsbUnit::Plug(options);
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kSerial), zrNoError);
  }

  void OpenNetworked() {
    sim::zr::UdpUnitOptions options;
    options.serial = kSerial;
    options.address = "127.0.0.2";
    udp_ = std::make_unique<sim::zr::UdpUnit>(options);
    ASSERT_GE(zrOpenNetworkedDevice(&device_, "127.0.0.1", udp_->Address().c_str(), udp_->Port()), zrNoError);
  }

  sim::zr::Instrument& Analyzer() { return udp_ ? udp_->Analyzer() : usb_->Analyzer(); }

  // Sweeps 2.3 .. 2.5 GHz at 100 kHz; a tone kOffCentreHz above 2.4 GHz, on a
  // bin centre.
  Geometry Configure(ZrSweepSpeed speed) {
    Geometry g;
    EXPECT_EQ(zrSetSweepSpeed(device_, speed), zrNoError);
    EXPECT_EQ(zrSetSweepCenterSpan(device_, kCenter, 200e6), zrNoError);
    EXPECT_EQ(zrSetSweepCoupling(device_, 100e3, 100e3, 0.001), zrNoError);
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
    EXPECT_EQ(zrGetSweepParameters(device_, &g.rbw, &g.vbw, &g.start, &g.binSize, &g.points), zrNoError);
    tone_ = g.FrequencyOf(g.PointOf(kCenter + kOffCentreHz));
    sim::zr::SignalScene scene;
    scene.tones = {{tone_, kToneDbm}};
    Analyzer().SetScene(scene);
    return g;
  }

  Sweep Finish(const Geometry& g, int position) {
    Sweep s;
    s.min.resize(static_cast<size_t>(g.points));
    s.max.resize(static_cast<size_t>(g.points));
    s.status = zrFinishSweep(device_, position, s.min.data(), s.max.data(), &s.time);
    return s;
  }

  Sweep Get(const Geometry& g) {
    Sweep s;
    s.min.resize(static_cast<size_t>(g.points));
    s.max.resize(static_cast<size_t>(g.points));
    s.status = zrGetSweep(device_, s.min.data(), s.max.data(), &s.time);
    return s;
  }

  void ExpectTone(const Geometry& g, const Sweep& s, double offsetDb = 0.0) const {
    ASSERT_EQ(s.status, zrNoError);
    const int point = g.PointOf(tone_);
    const auto peak = std::max_element(s.max.begin(), s.max.end()) - s.max.begin();
    EXPECT_NEAR(static_cast<double>(peak), point, 1.0);
    EXPECT_NEAR(s.max[static_cast<size_t>(point)], FlatReading(kToneDbm) + offsetDb, 0.5);
    EXPECT_NEAR(s.min[static_cast<size_t>(point)], FlatReading(kToneDbm) + offsetDb, 0.5);
  }

  void ExpectToneInBothSweeps() {
    for (ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
      SCOPED_TRACE(speed);
      const Geometry g = Configure(speed);
      ExpectTone(g, Get(g));
    }
  }

  instrument_test::ScopedDataFolder folder_;
  instrument_test::ScopedFakeClock clock_;
  std::shared_ptr<sim::zr::UsbUnit> usb_;
  std::unique_ptr<sim::zr::UdpUnit> udp_;
  int device_ = -1;
  double tone_ = 0.0;
};

TEST_F(SweepApiTest, ToneInTheNormalAndTheFastSweepOverUsb) {
  OpenUsb();
  ExpectToneInBothSweeps();
}

TEST_F(SweepApiTest, ToneInTheNormalAndTheFastSweepOverTheNetwork) {
  OpenNetworked();
  ExpectToneInBothSweeps();
}

TEST_F(SweepApiTest, TwoTonesReadTheirLevelDifference) {
  OpenUsb();
  for (ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    const Geometry g = Configure(speed);
    const double weaker = g.FrequencyOf(g.PointOf(kCenter - 40e6 + kOffCentreHz));
    sim::zr::SignalScene scene;
    scene.tones = {{tone_, kToneDbm}, {weaker, kToneDbm - 10.0}};
    Analyzer().SetScene(scene);
    const Sweep s = Get(g);
    ASSERT_EQ(s.status, zrNoError);
    EXPECT_NEAR(s.max[static_cast<size_t>(g.PointOf(tone_))] - s.max[static_cast<size_t>(g.PointOf(weaker))], 10.0,
                0.5);
  }
}

// A unit whose calibration raises one LO step's RF correction reads a tone in
// that step that much higher. The tone (2407.3 MHz) lies in normal-sweep step
// 62 and in the fast sweep's step 66, whose corrections are those of LO step
// 65; each step gets its own offset, so a sweep that corrects with a
// neighbour's values is caught.
TEST_F(SweepApiTest, CalibrationOffsetOfOneStepMovesItsReading) {
  constexpr double kNormalStepOffsetDb = 6.0, kFastStepOffsetDb = 3.0;
  OpenUsb(ImageWithStepOffsets(sim::zr::Model::kZR80A, kSerial,
                                          {{62, static_cast<float>(kNormalStepOffsetDb)},
                                           {65, static_cast<float>(kFastStepOffsetDb)}}));
  for (ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    const Geometry g = Configure(speed);
    ExpectTone(g, Get(g), speed == zrSweepSpeedNormal ? kNormalStepOffsetDb : kFastStepOffsetDb);
  }
}

TEST_F(SweepApiTest, SixteenQueuedSweepsReturnInStartOrder) {
  OpenUsb();
  for (ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    const Geometry g = Configure(speed);
    for (int position = 0; position < 16; ++position) ASSERT_EQ(zrStartSweep(device_, position), zrNoError);
    EXPECT_EQ(zrStartSweep(device_, 16), zrInvalidSweepPositionErr);
    int64_t previous = 0;
    for (int position = 0; position < 16; ++position) {
      const Sweep s = Finish(g, position);
      ExpectTone(g, s);
      EXPECT_GT(s.time, previous);
      previous = s.time;
    }
  }
}

// Each queue position of a fast sweep carries its own GPIO output byte; the
// normal sweep has none.
TEST_F(SweepApiTest, FastSweepSetsEachPositionsGpioState) {
  OpenUsb();
  Configure(zrSweepSpeedNormal);
  EXPECT_EQ(zrSetSweepGPIO(device_, 0, 0x11), zrInvalidConfigurationErr);
  const Geometry g = Configure(zrSweepSpeedFast);
  ASSERT_EQ(zrSetSweepGPIO(device_, 3, 0x5A), zrNoError);
  ASSERT_EQ(zrSetSweepGPIO(device_, 4, 0xC3), zrNoError);
  EXPECT_EQ(zrSetSweepGPIO(device_, 16, 0x01), zrInvalidSweepPositionErr);
  for (auto [position, state] : {std::pair{3, 0x5A}, std::pair{4, 0xC3}, std::pair{0, 0xC3}}) {
    ASSERT_EQ(zrStartSweep(device_, position), zrNoError);
    ExpectTone(g, Finish(g, position));
    // Position 0 sets no state: the last one stays.
    EXPECT_EQ(Analyzer().Register(kGpioRegister) & 0xFF, static_cast<uint32_t>(state)) << position;
  }
  // A state set while a sweep of that position is queued applies from the
  // position's next sweep on.
  ASSERT_EQ(zrStartSweep(device_, 3), zrNoError);
  ASSERT_EQ(zrSetSweepGPIO(device_, 3, 0x24), zrNoError);
  ExpectTone(g, Finish(g, 3));
  EXPECT_EQ(Analyzer().Register(kGpioRegister) & 0xFF, 0x5Au);
  ASSERT_EQ(zrStartSweep(device_, 3), zrNoError);
  ExpectTone(g, Finish(g, 3));
  EXPECT_EQ(Analyzer().Register(kGpioRegister) & 0xFF, 0x24u);
}

TEST_F(SweepApiTest, TimedOutTransferThenReopenSweepsAgain) {
  OpenUsb();
  for (ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    Geometry g = Configure(speed);
    sim::usb::Bus::InjectFault(*usb_, 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
    EXPECT_EQ(Get(g).status, zrConnectionLostErr);
    ASSERT_EQ(zrCloseDevice(device_), zrNoError);
    device_ = -1;
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kSerial), zrNoError);
    g = Configure(speed);
    ExpectTone(g, Get(g));
  }
}

// A data transfer cut short leaves the rest of the unit's queue out of step
// with the host's reads (cut inside a packet, the reads after it also end
// early). One close and open must empty that queue, so that the next
// measurement is sound.
TEST_F(SweepApiTest, OneReopenRecoversFromACutTransfer) {
  OpenUsb();
  for (const int cutBytes : {100, 4096, 8000, 8292, 16384}) {
    SCOPED_TRACE(cutBytes);
    Geometry g = Configure(zrSweepSpeedNormal);
    sim::usb::Bus::InjectFault(*usb_, sim::zr::kDataEndpoint, sim::usb::Fault::Shorten(cutBytes));
    ASSERT_EQ(Get(g).status, zrConnectionLostErr);
    ASSERT_EQ(zrCloseDevice(device_), zrNoError);
    device_ = -1;
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kSerial), zrNoError);
    g = Configure(zrSweepSpeedNormal);
    ExpectTone(g, Get(g));
  }
}

// A unit whose transfers have failed gets no new measurement: configure
// says so, as the unit's other calls do, and the device stays idle.
TEST_F(SweepApiTest, ConfigureAfterALostConnectionFailsAndLeavesTheDeviceIdle) {
  OpenUsb();
  const Geometry g = Configure(zrSweepSpeedNormal);
  sim::usb::Bus::InjectFault(*usb_, 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
  ASSERT_EQ(Get(g).status, zrConnectionLostErr);
  for (const ZrMode mode : {zrModeSweeping, zrModeIQStreaming}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(zrConfigure(device_, mode), zrConnectionLostErr);
    ZrMode current = mode;
    ASSERT_EQ(zrGetCurrentMode(device_, &current), zrNoError);
    EXPECT_EQ(current, zrModeIdle);
  }
}

// Over the whole range, the narrowest RBWs (and those the configure call
// raises to 12.5 Hz) would give billions of trace points: past the int the
// client receives the size in, and gigabytes a trace.
TEST_F(SweepApiTest, SweepPastThePlanBoundIsRefusedByConfigure) {
  OpenUsb();
  ASSERT_EQ(zrSetSweepSpeed(device_, zrSweepSpeedNormal), zrNoError);
  ASSERT_EQ(zrSetSweepCenterSpan(device_, 10300050000.0, 20599900000.0), zrNoError);
  for (const double rbw : {12.5, 25.0, 0.0, -1.0, 1e-300}) {
    SCOPED_TRACE(rbw);
    ASSERT_GE(zrSetSweepCoupling(device_, rbw, 1e6, 0.001), zrNoError);
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrInvalidConfigurationErr);
    int points = 0;
    EXPECT_EQ(zrGetSweepParameters(device_, nullptr, nullptr, nullptr, nullptr, &points),
              zrInvalidConfigurationErr);
  }
  // The same span at a usable RBW configures and sweeps.
  ASSERT_EQ(zrSetSweepCoupling(device_, 100e3, 100e3, 0.001), zrNoError);
  ASSERT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
  Geometry g;
  ASSERT_EQ(zrGetSweepParameters(device_, &g.rbw, &g.vbw, &g.start, &g.binSize, &g.points), zrNoError);
  EXPECT_EQ(Get(g).status, zrNoError);
}

// What a client gets for the spans the setter takes as given or clamps:
// every setting it accepts configures a normal and a fast sweep of at least
// one point, whose points cover the span (whole bins from the one at its
// start: the count rounds down, so the last may stop short by up to two
// bins), and a fetch that writes them. A span of 0 (given, from a negative
// span, or from a centre beyond the top) is the bin at its frequency. The
// setter refuses what it cannot store, and the sweep before stays.
TEST_F(SweepApiTest, EverySpanGivesATraceOrIsRefused) {
  constexpr double kTop = 20.6e9;
  struct Case {
    const char* name;
    double center, span;
    ZrStatus set;
    double start, stop;  // what the sweep then covers
  };
  const Case cases[] = {
      {"span 0", 1e9, 0.0, zrNoError, 1e9, 1e9},
      {"negative span", 1e9, -1e6, zrSettingClamped, 1e9, 1e9},
      {"NaN span", 1e9, std::nan(""), zrInvalidParameterErr, kCenter - 0.5e6, kCenter + 0.5e6},
      {"narrower than a bin", 1e9, 10e3, zrNoError, 1e9 - 5e3, 1e9 + 5e3},
      {"centre at the top", kTop, 100e6, zrSettingClamped, kTop - 50e6, kTop},
      {"centre above the top", 25e9, 100e6, zrSettingClamped, kTop, kTop},
      {"centre at the bottom", 9e3, 1e6, zrSettingClamped, 9e3, 509e3},
  };
  OpenUsb();
  for (const ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    ASSERT_EQ(zrSetSweepSpeed(device_, speed), zrNoError);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", speed " << speed);
      ASSERT_EQ(zrSetSweepCenterSpan(device_, kCenter, 1e6), zrNoError);
      EXPECT_EQ(zrSetSweepCenterSpan(device_, c.center, c.span), c.set);
      ASSERT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
      Geometry g;
      ASSERT_EQ(zrGetSweepParameters(device_, &g.rbw, &g.vbw, &g.start, &g.binSize, &g.points), zrNoError);
      ASSERT_GE(g.points, 1);
      EXPECT_LE(g.start, c.start + 1.0);
      EXPECT_GT(g.start, c.start - g.binSize);
      EXPECT_LT(std::abs(g.start + g.points * g.binSize - c.stop), 2 * g.binSize);
      std::vector<float> max(static_cast<size_t>(g.points), std::nanf(""));
      EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrNoError);
      EXPECT_TRUE(std::all_of(max.begin(), max.end(), [](float v) { return std::isfinite(v); }));
    }
  }
}

// A narrow span at a narrow RBW: 20 points of a transform of 2^20. A longer
// sweep time gives the step more samples, which the engine takes in as they
// arrive: what a configuration keeps allocated is the same from 10 ms to
// 10 s, and each of them is accepted.
TEST_F(SweepApiTest, LongSweepTimeKeepsTheMemoryOfAShortOne) {
  constexpr int64_t kTolerance = int64_t{16} << 20;  // the unit's transfers under way
  OpenUsb();
  ASSERT_EQ(zrSetSweepCenterSpan(device_, 1e9, 1e3), zrNoError);
  const auto configure = [&](double sweepTime) {
    EXPECT_EQ(zrSetSweepCoupling(device_, 100.0, 100.0, sweepTime), zrNoError);
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
    int points = 0;
    EXPECT_EQ(zrGetSweepParameters(device_, nullptr, nullptr, nullptr, nullptr, &points), zrNoError);
    EXPECT_EQ(points, 20);
    return HeapBytesInUse();
  };
  configure(0.01);  // the process's plan caches fill once
  const int64_t shortTime = configure(0.01);
  for (const double sweepTime : {0.6, 1.0, 10.0}) {
    SCOPED_TRACE(sweepTime);
    EXPECT_LT(std::abs(configure(sweepTime) - shortTime), kTolerance);
  }
}

// One second gives the sweep's one step 50 million samples, ten times the
// engine's ring: the tone still reads at its point and level.
TEST_F(SweepApiTest, ToneAtALongSweepTime) {
  OpenUsb();
  ASSERT_EQ(zrSetSweepSpeed(device_, zrSweepSpeedNormal), zrNoError);
  ASSERT_EQ(zrSetSweepCenterSpan(device_, kCenter, 1e6), zrNoError);
  ASSERT_EQ(zrSetSweepCoupling(device_, 100e3, 100e3, 1.0), zrNoError);
  ASSERT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
  Geometry g;
  ASSERT_EQ(zrGetSweepParameters(device_, &g.rbw, &g.vbw, &g.start, &g.binSize, &g.points), zrNoError);
  tone_ = g.FrequencyOf(g.points / 2);
  Analyzer().SetScene({{{tone_, kToneDbm}}});
  Sweep s = Get(g);
  // 7 says the host took the samples in slower than the unit streamed them
  // (a sanitizer build may); the trace is whole all the same.
  if (s.status == zrCPULimited) s.status = zrNoError;
  ExpectTone(g, s);
}

}  // namespace

}  // namespace zr_test
