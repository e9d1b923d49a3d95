#pragma once

// How a simulated WZ50's front end tunes for a sweep's step group, read from
// the group's words as the hardware reads them:
//
// - WZ50A: LO, IF (second LO) and step words in 100 kHz; the LO and step
//   words of hardware bands 2 and 3 (band byte 2) count 200 kHz. Band byte:
//   0x89, 0x48, 0x9A, 0x5A for hardware bands 0..3, 0x20 set for gain 0,
//   bit 2 (band 0: bit 3) flipped for gains 2 and 3, byte 3 bit 7 for gain
//   3; byte 3's low six bits are twice the attenuation in dB.
// - WZ50C/50D: LO and step words in 400 kHz, the IF word in 5 MHz;
//   attenuation in dB in byte 3's low five bits (WZ50C) or byte 2's top five
//   (WZ50D).
//
// The first IF lies 140 MHz from the second LO, on the side where one of the
// two first-IF filters (about 1.2-1.3 GHz and 2.37-2.45 GHz) is; with the
// second LO above it the spectrum arrives inverted (the 140 MHz second IF
// is sampled in the ADC's fourth Nyquist zone, which inverts once more). A
// second LO near neither filter bypasses the mixers: RF is sampled directly.

#include "sim/wz/command_packet.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/usb_identity.h"

namespace sim::wz {

// The tuning of step `step` of `group` (its front-end gain included).
Tuning TuneStep(Model model, const SweepGroup& group, int step);

}  // namespace sim::wz
