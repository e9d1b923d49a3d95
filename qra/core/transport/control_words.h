#pragma once

// The front-end control words (opcode 0x2F) of both models: amplifier code,
// low-pass filter, signal path or band, attenuator, timebase and DAC mode,
// all chosen from the RF frequency. A muted word keeps the filter and
// attenuator but switches amplifier and path off.

#include <cstdint>

#include "qra/core/transport/command_words.h"

namespace qra {

// Low-pass filter codes by RF frequency in MHz.
int GetLPFFromFreq(double mhz);
int GetLPFFromFreq80(double mhz);

// QRA50: the one control word. atten is the attenuator index 0 … 15; gain
// the gain stage of the level configuration; dacTimesThree the DAC ×3 mode
// of the resampling plan; timebaseIsZero the timebase state 0.
uint32_t BuildControlValue50(bool dacTimesThree, int atten, bool timebaseIsZero, double frequencyHz,
                             int gain, bool muted);

// QRA80: appends, in this order, the low-band attenuator word (at or below
// 17.5 MHz), the band frame (above 6000 MHz), the band frame of the lower
// bands or the high-band level DAC word (above 6000 MHz), and the control
// word. lowFreqUpperBand: the low-frequency mode's upper band (above
// 8.6 MHz), which sets bits 29 and 30.
void AddControlValues80(CommandWords& words, bool dacTimesThree, int atten, bool timebaseIsZero,
                        double frequencyHz, int gain, bool muted, bool lowFreqUpperBand);

}  // namespace qra
