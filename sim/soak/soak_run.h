#pragma once

// The soak itself, the same for every family: it opens the unit, then until
// the time is up runs cycles chosen at random from the seed (a clean
// measurement, a measurement aborted, a close and reopen, and most often a
// measurement with a fault injected), checking that
// - every fault the host met surfaced as an error status or a loss flag on
//   one of the calls after it (unless the driver says the library absorbs it
//   as documented, and the data after it were sound), and a sound unit gave
//   no error;
// - the unit measures the simulated tone again once the fault is cleared
//   (after an abort and a new configuration, or a new open where the library
//   documents that one is needed or the unit left the bus);
// - no call outlives its bound (the watchdog aborts the program on a hang);
// - resident memory shows no trend after warm-up.
// It prints the seed first and a summary last; the exit status is 0 only
// without failures.

#include "sim/soak/driver.h"

namespace soak {

int RunSoak(int argc, char** argv, Driver& driver);

}  // namespace soak
