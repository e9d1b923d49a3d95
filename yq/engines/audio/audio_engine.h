#pragma once

// AudioEngine: the yq audio mode (device mode 5). It listens to one signal
// through an I/Q streaming engine running at 480,000 S/s (61.44e6 / 128)
// around the audio centre: each block of 16,000 I/Q samples (1/30 s) is
// filtered to the IF bandwidth, demodulated (AM, FM, upper or lower sideband,
// CW as the lower sideband 520 Hz below the stream's centre), low-pass
// filtered and decimated by 16 into 1000 audio samples at 30,000 S/s, then
// high-pass filtered (instrument/engines/audio/audio_demod_chain.h, which both
// libraries share; the demodulators' gain levels and FM phase belong to
// this engine, not to the process).
//
// Threading: one work thread (unnamed, default priority) pulls the I/Q from
// the I/Q engine, which must outlive this engine (destroy this one first).
// GetAudio and FollowSettings run on the caller's thread.

#include <atomic>

#include "dsp/types.h"
#include "yq/core/model/sampling.h"
#include "yq/core/settings/settings.h"
#include "yq/core/yq_api.h"
#include "yq/engines/iq/iq_engine_interface.h"
#include "instrument/engines/audio/audio_demod_chain.h"

namespace yq {

class AudioEngine final {
 public:
  static constexpr int kIQBlock = 16000;
  static constexpr int kAudioDecimation = 16;
  static constexpr int kIQDecimation = 128;  // of the unit's 61.44 MS/s
  static constexpr double kIQRate = kSampleRate / 128;
  // The I/Q bandwidth the plan asks for: the widest IF filter (250 kHz) with
  // room for the host filters' edges.
  static constexpr double kIQBandwidth = 280000.0;
  // The CW type listens to the lower sideband of a stream tuned this far
  // above the centre, so a carrier at the centre sounds at this pitch (Hz).
  static constexpr double kCWOffsetHz = 520.0;

  // Designs the filters from `settings` and starts the work thread. Throws
  // std::bad_alloc or std::system_error when memory or the thread cannot be
  // had (nothing is left running then).
  AudioEngine(IQEngineInterface& iq, const AudioSettings& settings);
  // Releases a caller waiting in GetAudio (it returns
  // yqInvalidConfigurationErr) and waits until it has left; then stops and
  // joins the work thread after its current block.
  ~AudioEngine() = default;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Copies the next 1000 audio samples to dst, waiting while none is ready.
  // Statuses: 0; yqUncalData when audio was lost since the last call (the
  // I/Q engine lost samples, or this reader fell more than 30 blocks, about
  // one second, behind and the oldest were overwritten); once the I/Q
  // engine failed and the blocks before are read, its status (negative);
  // yqInvalidConfigurationErr once the engine is being destroyed.
  YqStatus GetAudio(float* dst);

  // The record's audio type and IF bandwidth (FM scaling) apply from the
  // next block; the filter designs stay as built.
  void FollowSettings(const AudioSettings& settings) {
    chain_.Follow(settings.audioType, settings.ifBandwidth);
  }

 private:
  // The I/Q engine as the chain's source: complex float, no triggers; it
  // notes the samples the I/Q engine reports lost.
  struct IQSource {
    static constexpr int kStoppedStatus = yqInvalidConfigurationErr;
    IQEngineInterface& iq;
    std::atomic<bool> lost{false};
    int Fetch(Cplx32f* dst, int n);
  };

  IQSource source_;
  instrument::AudioDemodChain<IQSource> chain_;
};

}  // namespace yq
