#pragma once

// The zr audio mode (device mode 4): a narrow band around a tuned frequency
// demodulated into audio at 31250 samples per second, delivered in blocks of
// 1000.
//
// BuildAudioEngineFromPlan retunes the device's I/Q streaming record to
// 3.125 MS/s around the audio centre (the plan, audio_plan.h), runs the I/Q
// plan to build the streaming engine and builds an AudioEngine over it. AudioEngine pulls
// blocks of 100000 I/Q samples (32 ms), decimates them by 10 to the IF rate
// of 312.5 kS/s, demodulates AM, FM or a sideband there and decimates the
// audio by 10 again (shared/audio_demod_chain.h).
//
// Threading: one work thread per engine (shared/audio_demod_chain.h), which
// calls the I/Q engine's GetIQ: the I/Q engine must outlive the audio engine
// (destroy the audio engine first). GetAudio and FollowSettings run on the
// caller's thread.

#include <memory>

#include "dsp/types.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/audio/audio_engine_interface.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/iq/iq_engine_interface.h"
#include "instrument/engines/audio/audio_demod_chain.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

class AudioEngine final : public AudioEngineInterface {
 public:
  // I/Q samples per audio block (32 ms at 3.125 MS/s) and the decimations.
  static constexpr int kIQBlock = 100000;
  static constexpr int kDecimation = 10;
  static constexpr double kIQRate = 3.125e6;
  // The pre-decimation low-pass: 140 kHz at 3.125 MS/s.
  static constexpr double kPreCutoff = 0.0448;

  // Designs the filters from `settings` and starts the work thread. Throws
  // std::bad_alloc or std::system_error when memory or the thread cannot be
  // had (nothing is left running then).
  AudioEngine(IQEngineInterface& iq, const AudioSettings& settings);
  // Releases a caller waiting in GetAudio (it returns -8) and waits until
  // it has left; then stops and joins the work thread, which leaves after
  // its current block, whose fetch ends within the I/Q engine's bounded
  // wait.
  ~AudioEngine() override = default;

  // Copies the next 1000 audio samples to dst, waiting while none is ready.
  // 0, or, once the I/Q engine failed (the work thread has ended) and the
  // blocks before are read, the I/Q engine's status (-6 when the unit was
  // lost); -8 once the engine is being destroyed. A reader more than 30
  // blocks (0.96 s) behind loses the oldest.
  ZrStatus GetAudio(float* dst) override { return static_cast<ZrStatus>(chain_.GetAudio(dst)); }

  // The record's demodulation type and IF bandwidth apply from the next
  // block (the filter designs stay as built). Any thread.
  void FollowSettings(const AudioSettings& settings) override {
    chain_.Follow(settings.audioType, settings.ifBandwidth);
  }

 private:
  // The I/Q engine as the chain's source: complex float, no triggers.
  struct IQSource {
    // What a GetAudio waiting while the engine goes returns: the device is
    // leaving the audio mode.
    static constexpr int kStoppedStatus = zrInvalidConfigurationErr;
    IQEngineInterface& iq;
    int Fetch(Cplx32f* dst, int n);
  };

  IQSource source_;
  instrument::AudioDemodChain<IQSource> chain_;
};

// The plan. Overwrites the device's I/Q record (centre = the audio centre,
// 520 Hz higher for the CW type; decimation 16 on USB, 64 on the network,
// giving 3.125 MS/s; bandwidth 2 MHz; complex-float data of the native rate
// family, which the audio filters are designed for), destroys the previous
// audio engine (which reads from the I/Q engine about to be replaced), runs
// the I/Q plan into `iqEngine` and builds the audio engine into
// `audioEngine`. On success the device enters mode 4. Runs on the caller's
// thread and sends what the I/Q plan sends.
//   0    both engines run
//   the I/Q plan's status when it is not 0 (a warning too), with whatever
//        I/Q engine it left; no audio engine
//   -8   the I/Q plan left no engine
//   -13  the audio engine could not be built (the I/Q engine stays)
ZrStatus BuildAudioEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                  IQEngineHost& host, IQSettings& iqSettings, const AudioSettings& audioSettings,
                                  std::unique_ptr<IQEngineInterface>& iqEngine,
                                  std::unique_ptr<AudioEngine>& audioEngine);

}  // namespace zr
