#pragma once

// The audio mode's plan: the I/Q stream the audio chain reads, retuned
// around the audio centre. A pure function of the audio settings and the
// link; BuildAudioEngineFromPlan (audio_engine.h) runs the I/Q plan on what
// it writes and builds the audio engine over the I/Q engine.

#include "zr/core/settings/settings.h"

namespace zr {

// Writes into `iqSettings` the centre (the audio centre; for CW 520 Hz above
// it, so that a carrier at the centre sounds at that pitch), the decimation
// to 3.125 MS/s from the link's native base rate (`networked`: the network
// stream's), a 2 MHz bandwidth, complex-float samples and the native rate
// family. Its other fields stay.
void PlanAudioIQ(const AudioSettings& audioSettings, bool networked, IQSettings& iqSettings);

}  // namespace zr
