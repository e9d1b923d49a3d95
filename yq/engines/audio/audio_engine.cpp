#include "yq/engines/audio/audio_engine.h"

#include "instrument/engines/audio/audio_design_of.h"

namespace yq {

int AudioEngine::IQSource::Fetch(Cplx32f* dst, int n) {
  int sampleLoss = 0;
  const YqStatus status = iq.GetIQ(dst, n, nullptr, 0, nullptr, yqFalse, &sampleLoss, nullptr);
  if (status < yqNoError) return status;
  // The unit's or the host's loss: the audio has a gap here.
  if (sampleLoss != 0 || status == yqUncalData) lost.store(true, std::memory_order_relaxed);
  return yqNoError;
}

AudioEngine::AudioEngine(IQEngineInterface& iq, const AudioSettings& settings)
    : source_{iq},
      // The I/Q engine delivers the IF rate: no pre-decimation stage.
      chain_(source_, {.iqBlock = kIQBlock, .preDecimation = 1, .audioDecimation = kAudioDecimation, .iqRate = kIQRate},
             instrument::AudioDesignOf<AudioFields>(settings)) {}

YqStatus AudioEngine::GetAudio(float* dst) {
  const int status = chain_.GetAudio(dst);
  if (status < 0) return static_cast<YqStatus>(status);
  const bool overrun = chain_.TakeOverrun();
  const bool lost = source_.lost.exchange(false, std::memory_order_relaxed);
  return overrun || lost ? yqUncalData : yqNoError;
}

}  // namespace yq
