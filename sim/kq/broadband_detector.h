#pragma once

// The simulated unit's broadband detector ('B' segments): the firmware steps
// its LO in 3 MHz steps and reads a log detector behind a wide IF filter, one
// reading per step. A tone is seen by a step whose LO lies one detector IF
// above or below it (within half the filter's width); the reading rises
// linearly with the level in dB and is clamped to the 12-bit converter. The
// KQ30 models have a high-gain and a low-gain detector setting.

#include <cstdint>
#include <vector>

#include "sim/kq/signal_path.h"

namespace sim::kq {

struct BroadbandDetector {
  bool kq30 = false;
  bool wideImage = false;  // the KQ30 variant with the higher detector IF
  bool highGain = true;    // KQ30 gain setting ('A' codes)
  int attenIndex = 0;

  double IFHz() const;
  // Level in dB of full scale (after the attenuator) that a step with its LO
  // at loHz sees.
  double LevelDb(const std::vector<Tone>& tones, double loHz) const;
  // The reading for a level.
  std::uint16_t Reading(double levelDb) const;
};

}  // namespace sim::kq
