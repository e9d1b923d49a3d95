/*
 * Gives each fault kind the fixed wording that reports print, as string literals the caller must
 * not free.
 */
#include "sim/soak/fault_kind.h"

namespace soak {

const char* Name(FaultKind kind) {
  switch (kind) {
    case FaultKind::kTimeOut: return "time-out";
    case FaultKind::kStall: return "stall";
    case FaultKind::kTransferError: return "transfer error";
    case FaultKind::kOverflow: return "overflow";
    case FaultKind::kRefusedSubmit: return "refused submission";
    case FaultKind::kShortTransfer: return "short transfer";
    case FaultKind::kStopsSending: return "unit stops sending";
    case FaultKind::kBadHeader: return "bad header";
    case FaultKind::kShortReply: return "short reply";
    case FaultKind::kUnplug: return "unplug";
    case FaultKind::kReplug: return "replug";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // about a kind left out above.
  return "unknown fault";
}

}  // namespace soak
