#pragma once

// The stepped sweep engines' surroundings: the FFT and video processor that
// the device's set-up builds for the slow and the fast engine (RBW clamp,
// video ratio, block length, 256-sample skip), and reading a tone back from
// a finished trace.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"
#include "kq/tests/engines/call_on_thread.h"
#include "kq/tests/engines/engine_fixture.h"
#include "kq/tests/engines/tone_levels.h"

namespace kq_test {

class SweepEngineFixture : public EngineFixture {
 protected:

  void TearDown() override {
    video_.reset();
    fft_.reset();
    EngineFixture::TearDown();
  }

  // The slow engine's parts: RBW into [0.1 Hz, 120 kHz], any video ratio,
  // every sample of the block used.
  void BuildSlowParts() { BuildParts(0.1, 120e3, false); }
  // The fast engine's parts: RBW into [6.5 kHz, 250 kHz], FFT of at most 256
  // points, video ratio at most 256 / N, the first 256 samples skipped.
  void BuildFastParts() { BuildParts(6.5e3, 250e3, true); }

  // The highest bin of a trace of the engine just built.
  Peak FindPeak(const std::vector<double>& trace) const { return kq_test::FindPeak(trace, info_); }

  std::unique_ptr<kq::FFT> fft_;
  std::unique_ptr<kq::VideoProc> video_;
  int videoRatio_ = 0;

 private:
  void BuildParts(double minRbw, double maxRbw, bool fast) {
    settings_.rbw = std::clamp(settings_.rbw, minRbw, maxRbw);
    fft_ = std::make_unique<kq::FFT>(settings_.rbw, settings_.rbwShape, kq::kSampleRateHz, settings_.procUnits, false,
                                     fast);
    const int n = fft_->fftSize;
    videoRatio_ = static_cast<int>(std::floor(settings_.rbw / settings_.vbw + 0.5));
    if (fast) videoRatio_ = std::min(videoRatio_, 256 / n);
    const int blockLength = (n * videoRatio_ + 767) / 512 * 512;
    video_ = std::make_unique<kq::VideoProc>(fft_.get(), settings_.detector, videoRatio_, blockLength, fast);
  }
};

}  // namespace kq_test
