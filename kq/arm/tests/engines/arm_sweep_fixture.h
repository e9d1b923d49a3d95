#pragma once

// The ARM build's stepped sweep engines' surroundings: the FFT and video
// processor as the ARM device's sweep set-up builds them for the slow and the
// fast engine (RBW clamp, block length, video ratio), the engine on the
// fixture's pointers, and reading a tone back from a finished trace.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"
#include "kq/arm/tests/support/arm_engine_fixture.h"
#include "kq/tests/engines/call_on_thread.h"
#include "kq/tests/engines/tone_levels.h"

namespace kqarm_test {

using kq_test::DestroyWhileGetSweepWaits;
using kq_test::Peak;
using kq_test::UncorrectedDb;

class ArmSweepFixture : public ArmEngineFixture {
 protected:
  // The analyzer's sample rate as this build's FFT takes it.

  void TearDown() override {
    video_.reset();
    fft_.reset();
    ArmEngineFixture::TearDown();
  }

  // The slow engine's parts: RBW into [1 kHz, 100 kHz] (900 Hz to 1 kHz
  // stays), block of 2N raised to 512 and cut to 2048 above 1024, the video
  // ratio RBW / VBW.
  void BuildSlowParts() {
    if (settings_.rbw < 900.0) settings_.rbw = 1000.0;
    settings_.rbw = std::min(settings_.rbw, 100e3);
    BuildFft();
    int block = 2 * fft_->fftSize;
    if (block < 512) block = 512;
    if (block > 1024) block = 2048;
    const double ratio = std::floor(settings_.rbw / settings_.vbw + 0.5);
    video_ = std::make_unique<kqarm::VideoProc>(fft_.get(), settings_.detector, ratio, block, false);
  }
  // The fast engine's parts: RBW into [1.7 kHz, 250 kHz], block of 2N within
  // [16, 1024], video ratio 1.
  void BuildFastParts() {
    settings_.rbw = std::clamp(settings_.rbw, 1.7e3, 250e3);
    BuildFft();
    const int block = std::clamp(2 * fft_->fftSize, 16, 1024);
    video_ = std::make_unique<kqarm::VideoProc>(fft_.get(), settings_.detector, 1.0, block, false);
  }

  template <class Engine>
  std::unique_ptr<Engine> Build(Link& link) {
    return std::make_unique<Engine>(
        typename Engine::Host{&settings_, fft_.get(), &link, &corrections_, video_.get(), &info_});
  }

  // The highest bin of a trace of the engine just built.
  template <typename T>
  Peak FindPeak(const std::vector<T>& trace) const {
    return kq_test::FindPeak(trace, info_);
  }

  // The commands with this opcode the unit received.
  std::vector<Bytes> CommandsOf(std::uint8_t opcode) {
    std::vector<Bytes> out;
    for (const Bytes& command : Commands()) {
      if (!command.empty() && command[0] == opcode) out.push_back(command);
    }
    return out;
  }

  std::unique_ptr<kqarm::FFT> fft_;
  std::unique_ptr<kqarm::VideoProc> video_;

 private:
  void BuildFft() {
    fft_ = std::make_unique<kqarm::FFT>(static_cast<float>(settings_.rbw), kq::kSingleSampleRateHz, settings_.procUnits,
                                        false);
  }
};

}  // namespace kqarm_test
