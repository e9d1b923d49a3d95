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

  FakeEngine(kqarm::Settings* s, kqarm::FFT* fft, kqarm::USBInterface* usb, kqarm::Corrections* c,
             kqarm::VideoProc* v, kqarm::SweepInfo* info, float levelDbm)
      : kqarm::EngineInterface(s, fft, usb, c, v, info), level_(levelDbm) {
    info->sweepLength = kSweepLength;
  }

  kqStatus GetSweepTime(int* ms) const override {
    *ms = 1;
    return kqNoError;
  }
  // The I/Q engine's packet getter takes the caller's array twice.
  kqStatus GetSweep(float* min, float* max) override {
    std::fill(min, min + info_->sweepLength, kIQValue);
    std::fill(max, max + info_->sweepLength, kIQValue);
    return kqNoError;
  }
  kqStatus GetSweep(double*, double*) override { return kqUnknownErr; }
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    *start = 0;
    *stop = info_->sweepLength;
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
  kqarm::SetEngineMakerForTesting([=](kqarm::EngineKind kind, kqarm::Settings* s, kqarm::FFT* fft,
                                      kqarm::USBInterface* usb, kqarm::Corrections* c, kqarm::VideoProc* v,
                                      kqarm::SweepInfo* info) {
    *built = BuiltEngine{kind, s->rbw, fft ? fft->fftSize : 0, v != nullptr, v ? v->blockLength : 0, c,
                         built->builds + 1};
    return std::unique_ptr<kqarm::EngineInterface>(std::make_unique<FakeEngine>(s, fft, usb, c, v, info, levelDbm));
  });
}

}  // namespace kqarm_test
