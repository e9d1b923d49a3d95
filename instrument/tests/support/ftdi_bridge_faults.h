#pragma once

// The faults of open_refusal_checks.h for a unit behind a bridge on the
// simulated FTDI bus (sim/ftdi/bus.h).

#include "instrument/tests/support/open_refusal_checks.h"
#include "sim/ftdi/bus.h"

namespace instrument_test {

// The FTDI layer reaches a bridge only through a channel it opened, so
// nothing can reach one that another program holds: no count of writes.
inline UnitFaults FtdiBridgeFaults(int bridge, int serial) {
  UnitFaults faults;
  faults.serial = serial;
  faults.claimedByAnotherProgram = [bridge](bool held) { sim::ftdi::SetOpenRefused(bridge, held); };
  faults.accessDenied = [bridge](bool denied) { sim::ftdi::SetAccessDenied(bridge, denied); };
  return faults;
}

}  // namespace instrument_test
