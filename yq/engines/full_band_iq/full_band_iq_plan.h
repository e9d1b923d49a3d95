#pragma once

// The full-band I/Q capture's plan: the one command that tunes the front end
// to the LO, starts the unfiltered stream and fetches one block. A pure
// function of the LO and the front end's configuration words; the engine
// (full_band_iq_engine.h) re-sends it for every block.

#include <optional>

#include "yq/core/transport/command_list.h"

namespace yq {

class YQ70Config;

// The LO the capture tunes to at most (Hz), as the device's setter holds it.
inline constexpr double kMaxFullBandLOFreq = 1.92e10;

// The command for a capture at `loFreq` (Hz, 3.84 MHz .. 19.2 GHz as the
// setter holds it): the LO there, the band of the sweep step whose LO is at
// or above it, rough gain 4, no attenuation, channel 24. Empty for an LO
// below the first I/Q LO channel (0 Hz included: no band belongs to it),
// above kMaxFullBandLOFreq, or not a number.
std::optional<CommandList> PlanFullBandIQ(double loFreq, YQ70Config& frontEnd);

}  // namespace yq
