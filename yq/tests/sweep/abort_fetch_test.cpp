// A sweep that waits on one thread while another thread aborts or closes the
// device, as a window's Stop button or a signal handler's thread does: the
// unit streams at its own rate, so a sweep time of seconds keeps the fetch
// waiting on the device. The fetch must return yqAbortedErr, never data or a
// warning, and nothing it uses may be freed under it (the sanitizer trees
// catch a use after free); an aborted device sweeps again.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/yq/signal_source.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

class AbortFetchTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(std::make_shared<sim::yq::SignalSource>());
  }

  // Configures a 20 MHz sweep at a 30 kHz RBW over `sweepTime` seconds;
  // returns its point count.
  int ConfigureSweep(double sweepTime) {
    EXPECT_EQ(yqSetSweepCenterSpan(handle_, 1e9, 20e6), yqNoError);
    EXPECT_EQ(yqSetSweepCoupling(handle_, 30e3, 30e3, sweepTime), yqNoError);
    EXPECT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    int points = 0;
    EXPECT_EQ(yqGetSweepParameters(handle_, nullptr, nullptr, nullptr, nullptr, &points), yqNoError);
    EXPECT_GT(points, 0);
    return points;
  }

  // Starts a sweep of seconds on another thread, `interrupt(handle)` on this
  // one once the unit is streaming the sweep's data; the fetch's status.
  YqStatus SweepInterruptedBy(YqStatus (*interrupt)(int)) {
    unit_->SetPaced(true);
    const int points = ConfigureSweep(5.0);
    std::vector<float> min(static_cast<size_t>(points));
    std::vector<float> max(static_cast<size_t>(points));
    const int packetsBefore = Analyzer().Sent().dataPackets;
    YqStatus fetched = yqNoError;
    std::thread fetch([&] { fetched = yqGetSweep(handle_, min.data(), max.data(), nullptr); });
    // Bounded: only a fetch that never starts streaming ends it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Analyzer().Sent().dataPackets == packetsBefore && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(Analyzer().Sent().dataPackets, packetsBefore) << "the sweep never streamed";
    EXPECT_EQ(interrupt(handle_), yqNoError);
    fetch.join();
    unit_->SetPaced(false);
    return fetched;
  }

  int handle_ = -1;
};

TEST_F(AbortFetchTest, AbortFromAnotherThreadEndsAWaitingSweepAndTheDeviceSweepsAgain) {
  EXPECT_EQ(SweepInterruptedBy(yqAbort), yqAbortedErr);
  YqMode mode = yqModeSweeping;
  EXPECT_EQ(yqGetCurrentMode(handle_, &mode), yqNoError);
  EXPECT_EQ(mode, yqModeIdle);

  const int points = ConfigureSweep(1e-3);
  std::vector<float> max(static_cast<size_t>(points));
  EXPECT_GE(yqGetSweep(handle_, nullptr, max.data(), nullptr), yqNoError);
}

TEST_F(AbortFetchTest, CloseFromAnotherThreadEndsAWaitingSweepFirst) {
  EXPECT_EQ(SweepInterruptedBy(yqCloseDevice), yqAbortedErr);
  std::vector<float> max(16);
  EXPECT_EQ(yqGetSweep(handle_, nullptr, max.data(), nullptr), yqInvalidDeviceErr);
}

}  // namespace
}  // namespace yq_test
