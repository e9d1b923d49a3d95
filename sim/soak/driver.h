#pragma once

// What a family's soak driver tells the harness (soak_run.h): how to open,
// configure, fetch from and close its unit through the library's exports,
// and how to arm and clear each kind of fault on its simulator. A driver
// knows its exports and its simulator's hooks; the harness decides when.

#include <optional>
#include <span>
#include <string>

#include "sim/soak/calls.h"
#include "sim/soak/fault_kind.h"
#include "sim/soak/random.h"

namespace soak {

// What one fetch gave the client.
struct Fetched {
  int status = 0;
  bool lossFlag = false;  // the call said data were lost
  // Whether the data show the simulated tone where they should, for modes
  // that allow a cheap check; nothing otherwise.
  std::optional<bool> toneSeen;
};

// A fault as armed on the simulator.
struct Armed {
  FaultKind kind = FaultKind::kTimeOut;
  std::string what;  // kind and place, for the report
  // Acts until cleared rather than on a count of transfers.
  bool persistent = false;
};

class Driver {
 public:
  virtual ~Driver() = default;

  virtual const char* Family() const = 0;
  // Every kind the driver can arm, and whether the soak injects it.
  virtual std::span<const FaultSwitch> FaultTable() const = 0;

  // Each returns the library's status.
  virtual int Open(Calls& calls) = 0;
  virtual int Close(Calls& calls) = 0;
  virtual int Abort(Calls& calls) = 0;
  // Settings at random within their legal ranges, in a mode the library
  // builds, around the simulated tone; then the mode is started.
  virtual int Configure(Calls& calls, Random& random) = 0;
  // One fetch in the configured mode, with its tone check.
  virtual Fetched Fetch(Calls& calls) = 0;

  // The mode and settings of the last configuration, for the report.
  virtual std::string Settings() const = 0;

  virtual Armed Arm(FaultKind kind, Random& random) = 0;
  // The host has run into the fault (always, for a persistent one).
  virtual bool Met(const Armed& armed) = 0;
  // The fault no longer acts; a unit taken off the bus is back on it.
  virtual void Clear(const Armed& armed) = 0;
  // The library documents that it recovers from this fault, once met, with
  // no trace for the client (a retried command, say).
  virtual bool Absorbs(const Armed& /*armed*/) const { return false; }
  // The library documents that a transport failure stays until the device
  // is opened again.
  virtual bool FailureNeedsReopen() const { return false; }
  // Fetches after a fault was met within which it must have surfaced (the
  // data buffered before it drained).
  virtual int DrainFetches() const { return 8; }
};

}  // namespace soak
