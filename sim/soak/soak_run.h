#pragma once

// The soak itself, the same for every family: it opens the unit, then until
// the time is up runs cycles chosen at random from the seed (a clean
// measurement, a measurement aborted, a close and reopen, and most often a
// measurement with a fault injected), checking that
// - every fault the host met surfaced as an error status or a loss flag on
//   one of the calls after it, and a sound unit gave no error. A fault met
//   during a configuration that succeeded (the measurement it replaced
//   stopping, say), or one the driver says the library absorbs as
//   documented, need not surface if every fetch after it was sound;
// - the unit measures the simulated tone again once the fault is cleared
//   (after an abort and a new configuration, or a new open where the library
//   documents that one is needed or the unit left the bus);
// - no call outlives its bound (the watchdog aborts the program on a hang);
// - memory shows no trend after warm-up (memory_trend.h).
// It prints the seed first and a summary last; the exit status is 0 only
// without failures.

#include "sim/soak/driver.h"

namespace soak {

int RunSoak(int argc, char** argv, Driver& driver);

}  // namespace soak
