#pragma once

// The audio chain's design read from a zr or yq audio settings record.
// Fields: the family's instrument::AudioFields over its record
// (instrument/settings/mode_settings.h), which names the audio filter
// corners the families' records name each their own way.

#include "instrument/engines/audio/audio_demod_chain.h"

namespace instrument {

template <typename Fields>
AudioDesign AudioDesignOf(const typename Fields::Record& settings) {
  AudioDesign design;
  design.type = settings.audioType;
  design.ifBandwidth = settings.ifBandwidth;
  design.lowPass = settings.*Fields::lowPass;
  design.highPass = settings.*Fields::highPass;
  design.deemphasisUs = settings.fmDeemphasis;
  return design;
}

}  // namespace instrument
