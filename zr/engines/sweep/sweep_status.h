#pragma once

// The status a sweep engine reports for a completed sweep once the
// transport's own status (a lost transfer, reported first by each engine) is
// clear.

#include "zr/core/zr_api.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "instrument/engines/sweep/sweep_state.h"

namespace zr {

// First that applies:
//   -11  the stream was out of step (an aux block without its magic)
//   7    the transfer thread had to wait for the work threads (only the
//        normal engine sets this flag; the fast sweep has no work threads)
//   3    uncalibrated data: the unit or a transfer reported lost data
//   2    ADC overflow
//   4    temperature drift since the configuration
//   0
ZrStatus SweepCompletionStatus(SweepEngineHost& device, const instrument::SweepFlags& flags);

}  // namespace zr
