#pragma once

// An engine whose answers the test sets, built by the device through the
// factory's test hook: it records what the set-up handed it and delivers a
// sweep of a known level in pieces, or fails every call as an engine does
// after a failed data read.

#include <algorithm>
#include <memory>
#include <optional>

#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/engine_factory_test_hooks.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"

namespace kq_test {

// What the last set-up built.
struct BuiltEngine {
  kq::EngineKind kind = kq::EngineKind::kSlow;
  double rbw = 0.0;        // the device copy's RBW when the engine was built
  int fftLength = 0;       // 0 without an FFT
  bool hasVideo = false;
  int videoBlock = 0;
  bool videoSkip256 = false;
};

class FakeEngine : public kq::EngineInterface {
 public:
  static constexpr int kSweepLength = 250;
  static constexpr int kPointsPerCall = 100;

  FakeEngine(const kq::EngineHost& host, double levelDbm, bool failed)
      : kq::EngineInterface(host), level_(levelDbm), failed_(failed) {
    host.info->sweepLength = kSweepLength;
  }

  kqStatus GetSweepTime(int* ms) const override {
    *ms = 1;
    return kqNoError;
  }
  kqStatus GetSweep(float* min, float* max) override { return Fill(min, max, 0, host_.info->sweepLength); }
  kqStatus GetSweep(double* min, double* max) override { return Fill(min, max, 0, host_.info->sweepLength); }
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    return Partial(min, max, start, stop);
  }
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override {
    return Partial(min, max, start, stop);
  }
  kqStatus Notify(int flag) override { return flag == 1 ? kqNoError : kqParameterClamped; }

 private:
  template <typename T>
  kqStatus Fill(T* min, T* max, int from, int to) {
    if (failed_) return kqUSBCommErr;
    std::fill(min + from, min + to, static_cast<T>(level_));
    std::fill(max + from, max + to, static_cast<T>(level_));
    return kqNoError;
  }
  template <typename T>
  kqStatus Partial(T* min, T* max, int* start, int* stop) {
    *start = next_;
    *stop = std::min(next_ + kPointsPerCall, host_.info->sweepLength);
    next_ = *stop == host_.info->sweepLength ? 0 : *stop;
    return Fill(min, max, *start, *stop);
  }

  double level_;
  bool failed_;
  int next_ = 0;
};

// Makes the device build FakeEngines of this level, recording each build.
inline void UseFakeEngines(BuiltEngine* built, double levelDbm = -30.0, bool failed = false) {
  kq::SetEngineMakerForTesting([=](kq::EngineKind kind, const kq::EngineHost& host) {
    *built = BuiltEngine{kind,
                         host.settings->rbw,
                         host.fft ? host.fft->fftSize : 0,
                         host.video != nullptr,
                         host.video ? host.video->blockLength : 0,
                         host.video ? host.video->skip256 : false};
    return std::unique_ptr<kq::EngineInterface>(std::make_unique<FakeEngine>(host, levelDbm, failed));
  });
}

}  // namespace kq_test
