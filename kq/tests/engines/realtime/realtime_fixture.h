#pragma once

// The real-time engines' surroundings: the engine fixture's calibrated
// simulated unit, streaming while a read waits for it, optionally paced by
// the test, and the steps of the device's real-time set-up that come before
// an engine is built.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kq/core/model/sampling.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/tests/engines/engine_fixture.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"

namespace kq_test {

// Paces a simulated stream by host time that the test grants. Left free, a
// simulated unit streams as fast as the host reads, far faster than a real
// one, and a caller that the system leaves waiting a moment could be lapped
// by 32 frames; paced, the engine stays a frame or two ahead of the caller.
class StreamPacer {
 public:
  void Grant(std::uint64_t ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    budgetMs_ += ms;
    changed_.notify_all();
  }
  // Free running from now on (before the engine is destroyed).
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // The acquisition thread's read, waiting for data: returns once ms of
  // host time may pass.
  void Take(std::uint64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return released_ || budgetMs_ >= ms; });
    if (!released_) budgetMs_ -= ms;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t budgetMs_ = 0;
  bool released_ = false;
};

// Releases the pacer when it goes, so that an engine destroyed after it
// (declared before it) never waits on a paced read.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(StreamPacer& pacer) : pacer_(pacer) {}
  ~ReleaseOnExit() { pacer_.Release(); }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  StreamPacer& pacer_;
};

class RealTimeFixture : public EngineFixture {
 protected:
  // The window's 1 + j in every spectrum: +3.01 dB in power.
  static constexpr double kWindowFactorDb = 3.0103;

  void SetUp() override {
    EngineFixture::SetUp();
    // A read that waits lets the unit stream meanwhile, so the stream never
    // runs dry while the engine's streaming thread waits for it.
    SetFtd2xxReadPauseHookForTesting([this](std::uint64_t ms) {
      if (paced_) pacer_.Take(ms);
      for (const sim::kq::Unit& unit : units_) unit.model->Advance(ms);
    });
  }
  void TearDown() override {
    SetFtd2xxReadPauseHookForTesting({});
    EngineFixture::TearDown();
  }

  // As the device's real-time set-up: the RBW held to 100 Hz..10 kHz, the
  // LO tuned coarsely above the centre, the device's FFT for the RBW.
  void SetUpRealTime() {
    settings_.rbw = std::clamp(settings_.rbw, 100.0, 10e3);
    link_->QuickSetLO(settings_.centerFreq + 10.7e6, -1);
    fft_ = std::make_unique<kq::FFT>(settings_.rbw, 1, kq::kSampleRateHz, 0, false, false);
    info_.sweepLength = fft_->fftSize;
  }

  // Set before the engine is built.
  bool paced_ = false;
  StreamPacer pacer_;
  std::unique_ptr<kq::FFT> fft_;
};

}  // namespace kq_test
