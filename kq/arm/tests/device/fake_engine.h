#pragma once

// An engine whose answers the test sets, built by the ARM device through the
// factory's test hook: it records what the set-up handed it, delivers sweeps
// of a known level and I/Q packets of a known value.

#include <algorithm>
#include <memory>

#include "kq/arm/engines/engine_factory_test_hooks.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"

namespace kqarm_test {

// What the last set-up built.
struct BuiltEngine {
  kqarm::EngineKind kind = kqarm::EngineKind::kSlow;
  double rbw = 0.0;   // the device copy's RBW when the engine was built
  int fftLength = 0;  // 0 without an FFT
  bool hasVideo = false;
  int videoBlock = 0;
  kqarm::Corrections* corrections = nullptr;
  int builds = 0;
};

class FakeEngine : public kqarm::EngineInterface {
 public:
  static constexpr int kSweepLength = 250;
  static constexpr float kIQValue = 0.25f;

  FakeEngine(const kqarm::EngineHost& host, float levelDbm) : kqarm::EngineInterface(host), level_(levelDbm) {
    host.info->sweepLength = kSweepLength;
  }

  kqStatus GetSweepTime(int* ms) const override {
    *ms = 1;
    return kqNoError;
  }
  // The I/Q engine's packet getter takes the caller's array twice.
  kqStatus GetSweep(float* min, float* max) override {
    std::fill(min, min + host_.info->sweepLength, kIQValue);
    std::fill(max, max + host_.info->sweepLength, kIQValue);
    return kqNoError;
  }
  kqStatus GetSweep(double*, double*) override { return kqUnknownErr; }
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    *start = 0;
    *stop = host_.info->sweepLength;
    std::fill(min, min + *stop, level_);
    std::fill(max, max + *stop, level_);
    return kqNoError;
  }
  kqStatus GetPartialSweep(double*, double*, int*, int*) override { return kqUnknownErr; }

 private:
  float level_;
};

// Makes the device build FakeEngines of this level, recording each build.
inline void UseFakeEngines(BuiltEngine* built, float levelDbm = -30.0f) {
  kqarm::SetEngineMakerForTesting([=](kqarm::EngineKind kind, const kqarm::EngineHost& host) {
    *built = BuiltEngine{kind,
                         host.settings->rbw,
                         host.fft ? host.fft->fftSize : 0,
                         host.video != nullptr,
                         host.video ? host.video->blockLength : 0,
                         host.corrections,
                         built->builds + 1};
    return std::unique_ptr<kqarm::EngineInterface>(std::make_unique<FakeEngine>(host, levelDbm));
  });
}

}  // namespace kqarm_test
