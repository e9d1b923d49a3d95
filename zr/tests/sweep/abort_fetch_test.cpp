// A sweep that waits on one thread while another thread aborts or closes the
// device, as a window's Stop button or a signal handler's thread does: a
// sweep time of seconds that the host takes seconds to process, and a unit
// that stopped answering, whose fetch waits on transfer time-outs. The fetch
// must return zrAbortedErr, never data or a warning, the abort must not wait
// for the sweep to run its course, and nothing the fetch uses may be freed
// under it (the sanitizer trees catch a use after free); an aborted device
// sweeps again.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"
#include "sim/usb/bus.h"
#include "sim/zr/usb_identity.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/zr_api.h"

namespace zr_test {
namespace {

constexpr int kAbortTestSerial = 10000077;

class AbortFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::zr::UnitOptions options;
    options.serial = kAbortTestSerial;
    options.program = sim::zr::Program::kRun;
    unit_ = sim::zr::UsbUnit::Plug(options);
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kAbortTestSerial), zrNoError);
  }

  void TearDown() override {
    zrCloseDevice(device_);
    sim::usb::Bus::UnplugAll();
  }

  // Configures a 20 MHz sweep at `speed`, `rbw` and `sweepTime`; its points.
  int ConfigureSweep(ZrSweepSpeed speed, double rbw, double sweepTime) {
    EXPECT_EQ(zrSetSweepSpeed(device_, speed), zrNoError);
    EXPECT_EQ(zrSetSweepCenterSpan(device_, 2.4e9, 20e6), zrNoError);
    EXPECT_EQ(zrSetSweepCoupling(device_, rbw, rbw, sweepTime), zrNoError);
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
    int points = 0;
    EXPECT_EQ(zrGetSweepParameters(device_, nullptr, nullptr, nullptr, nullptr, &points), zrNoError);
    EXPECT_GT(points, 0);
    return points;
  }

  // Fetches a sweep of `points` on another thread and, once `waiting()` says
  // the sweep is under way, runs `interrupt(device)` on this one; the fetch's
  // status.
  ZrStatus SweepInterruptedBy(int points, ZrStatus (*interrupt)(int), const std::function<bool()>& waiting) {
    std::vector<float> min(static_cast<size_t>(points));
    std::vector<float> max(static_cast<size_t>(points));
    ZrStatus fetched = zrNoError;
    std::thread fetch([&] { fetched = zrGetSweep(device_, min.data(), max.data(), nullptr); });
    // Bounded: only a fetch that never starts its sweep ends it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waiting() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting()) << "the sweep never started";
    EXPECT_EQ(interrupt(device_), zrNoError);
    fetch.join();
    return fetched;
  }

  // A sweep that takes the host seconds: a 1 kHz RBW over 10 s of samples.
  ZrStatus LongSweepInterruptedBy(ZrStatus (*interrupt)(int)) {
    const int points = ConfigureSweep(zrSweepSpeedNormal, 1e3, 10.0);
    const uint64_t before = unit_->CommittedDataBytes();
    return SweepInterruptedBy(points, interrupt, [&] { return unit_->CommittedDataBytes() > before; });
  }

  instrument_test::ScopedDataFolder folder_;
  instrument_test::ScopedFakeClock clock_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  int device_ = -1;
};

TEST_F(AbortFetchTest, AbortFromAnotherThreadEndsALongSweepAndTheDeviceSweepsAgain) {
  EXPECT_EQ(LongSweepInterruptedBy(zrAbort), zrAbortedErr);
  ZrMode mode = zrModeSweeping;
  EXPECT_EQ(zrGetCurrentMode(device_, &mode), zrNoError);
  EXPECT_EQ(mode, zrModeIdle);

  const int points = ConfigureSweep(zrSweepSpeedNormal, 100e3, 1e-3);
  std::vector<float> max(static_cast<size_t>(points));
  EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrNoError);
}

TEST_F(AbortFetchTest, CloseFromAnotherThreadEndsALongSweepFirst) {
  EXPECT_EQ(LongSweepInterruptedBy(zrCloseDevice), zrAbortedErr);
  std::vector<float> max(16);
  EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrInvalidDeviceErr);
}

// The waits of both sweeps end on an abort while the unit holds its data
// back: neither may run on through its transfers' time-outs and report the
// lost connection instead. (The lost connection stays with the device: each
// case opens the unit afresh.)
TEST_F(AbortFetchTest, AbortEndsASweepWaitingOnAUnitThatStoppedAnswering) {
  for (const ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    zrCloseDevice(device_);
    unit_->Analyzer().SetFaults({});
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kAbortTestSerial), zrNoError);
    const int points = ConfigureSweep(speed, 100e3, 1e-3);
    unit_->Analyzer().SetFaults({.stopsAnswering = true});
    const auto waiting = [&] { return sim::usb::Bus::WaitingInTransfers(*unit_, sim::zr::kDataEndpoint) > 0; };
    EXPECT_EQ(SweepInterruptedBy(points, zrAbort, waiting), zrAbortedErr);
  }
}

}  // namespace
}  // namespace zr_test
