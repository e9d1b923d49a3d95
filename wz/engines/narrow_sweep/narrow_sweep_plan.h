#pragma once

// The WZ50A narrow sweep's plan: when a sweep decimates on the host, and
// the one LO position it holds (a second one grid step up for noise reject)
// with the tuning words that bring the narrow centre to 0 Hz. Pure
// functions; the WZ50A's sweep plan (sweep/sweep_plan_50a.h) calls them for
// the sweep information the engine (narrow_sweep_engine.h) runs on.

#include <cstdint>

namespace wz {

// The host decimation F of a sweep whose transform bins are `binSize` Hz
// wide over `span` Hz: 256 for bins under 25 Hz on spans under 25.1 kHz, 16
// for bins under 400 Hz on spans under 499 kHz, else 1 (no narrow sweep).
int NarrowFactor50A(double binSize, double span);

struct NarrowTuning50A {
  double firstCenter = 0.0;        // the LO position on the 400 kHz grid (Hz)
  double base = 0.0;               // where the decimated step's bins begin (Hz)
  int32_t binOrigins[2] = {0, 0};  // the two looks' tuning words (kHz)
};

// `start` and `stop`: the span as the unit's nominal reference tunes it
// (Hz); `narrowFactor`: F, 16 or 256. The narrow centre is the span's middle
// truncated to whole kHz.
NarrowTuning50A PlanNarrowTuning50A(double start, double stop, int narrowFactor);

}  // namespace wz
