#pragma once

// The audio set-up's plan: whether the demodulation settings can be
// streamed, and the stream's set-up (iq_plan.h). A pure function of the settings; the
// device applies what it returns, then builds the engine.

#include <optional>

#include "kq/core/settings/settings.h"
#include "kq/engines/iq/iq_plan.h"

namespace kq {

// Refused (nothing returned) for an audio centre outside 0 .. the model's
// top frequency (the export stores it as given: 1e300 or a negative one
// cannot be tuned), and for an IF bandwidth that names no band or is small
// enough to overflow the FM gain (the stream would carry non-finite audio).
// The set-up tunes for the analyzer's centre, as for I/Q; the engine then
// programs the receiver for the audio centre.
std::optional<StreamSetup> PlanAudioStream(const Settings& settings);

}  // namespace kq
