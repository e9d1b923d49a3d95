#pragma once

// The transport faults a soak injects, named alike for every family; each
// driver maps them onto its simulator's hooks and lists the ones it injects.

#include <span>

namespace soak {

enum class FaultKind {
  kTimeOut,        // a transfer ends timed out
  kStall,          // a transfer ends with its endpoint stalled
  kTransferError,  // a transfer ends with an error
  kOverflow,       // an IN transfer ends with more data than it had room for
  kRefusedSubmit,  // a submission (or synchronous call) is refused
  kShortTransfer,  // a transfer moves only part of its bytes
  kStopsSending,   // the unit takes commands in but sends no data
  kBadHeader,      // data arrive behind a corrupt header
  kShortReply,     // command replies come back cut short
  kUnplug,         // the unit leaves the bus until the fault is cleared
  kReplug,         // the unit leaves the bus and comes back at once
};

const char* Name(FaultKind kind);

// One row of a driver's fault table: whether the soak injects that kind.
struct FaultSwitch {
  FaultKind kind;
  bool injected;
};

// Faults that take the unit off the bus: only a new open reaches it again.
inline bool LeavesTheBus(FaultKind kind) { return kind == FaultKind::kUnplug || kind == FaultKind::kReplug; }

}  // namespace soak
