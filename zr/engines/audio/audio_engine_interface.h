#pragma once

// AudioEngineInterface: what the device sees of its audio engine (audio_engine.h), for
// zrGetAudio and the audio settings that apply while it runs.

#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"

namespace zr {

class AudioEngineInterface {
 public:
  AudioEngineInterface() = default;
  // Releases a caller waiting in GetAudio (it gets -8), then stops and joins
  // the engine's thread.
  virtual ~AudioEngineInterface() = default;
  AudioEngineInterface(const AudioEngineInterface&) = delete;
  AudioEngineInterface& operator=(const AudioEngineInterface&) = delete;

  // The next 1000 audio samples into dst, waiting while none is ready.
  virtual ZrStatus GetAudio(float* dst) = 0;
  // The record's demodulation type and IF bandwidth apply from the next
  // block. Any thread.
  virtual void FollowSettings(const AudioSettings& settings) = 0;
};

}  // namespace zr
