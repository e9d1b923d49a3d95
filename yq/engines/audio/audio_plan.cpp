#include "yq/engines/audio/audio_plan.h"

#include "yq/engines/audio/audio_engine.h"

namespace yq {

void PlanAudioIQ(const AudioSettings& audioSettings, IQSettings& iqSettings) {
  iqSettings.centerFreq =
      audioSettings.centerFreq + (audioSettings.audioType == yqAudioTypeCW ? AudioEngine::kCWOffsetHz : 0.0);
  iqSettings.decimation = AudioEngine::kIQDecimation;
  iqSettings.bandwidth = AudioEngine::kIQBandwidth;
  // The audio chain reads complex floats; 16-bit samples left in the record
  // would be demodulated as misread values.
  iqSettings.dataType = yqDataType32fc;
}

}  // namespace yq
