#pragma once

// The audio mode's plan: the I/Q stream the audio chain reads, retuned
// around the audio centre. A pure function of the audio settings; the
// engine factory runs the I/Q plan on what it writes and builds the audio
// engine (audio_engine.h) over the I/Q engine.

#include "yq/core/settings/settings.h"

namespace yq {

// Writes into `iqSettings` the centre (the audio centre; for CW 520 Hz above
// it, so that a carrier at the centre sounds at that pitch), the decimation
// to 480,000 S/s, the stream's bandwidth and complex-float samples. Its
// other fields stay.
void PlanAudioIQ(const AudioSettings& audioSettings, IQSettings& iqSettings);

}  // namespace yq
