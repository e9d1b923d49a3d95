#pragma once

// What went wrong in the calling thread's latest failed exchange or close, and
// on which serial device: what the text of jdCommErr tells a user. Kept per
// thread, like the status it explains.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <optional>
#include <string>

namespace jd {

enum class ExchangeFailure {
  kPortFailed,     // the port failed before the request went out (stale input not discarded)
  kWriteFailed,    // writing the request failed
  kWriteTimedOut,  // the request was not all written within the port's time-out
  kNoReply,        // not one byte of a reply within the port's time-out
  kShortReply,     // the reply stopped short of its length within the time-out
  kReadFailed,     // reading failed: the device hung up or failed
  kNoMatch,        // the reply did not match the request
  kCloseFailed,    // closing the port failed
};

struct ExchangeFailureNote {
  ExchangeFailure what;
  std::string device;  // as OpenPortDeviceName names it; empty when unknown
};

// Notes `what` on port as the calling thread's latest failure and returns
// jdCommErr, the status every such failure gives.
JdStatus CommFailure(HANDLE port, ExchangeFailure what);

// The calling thread's latest noted failure; none before the first.
const std::optional<ExchangeFailureNote>& LastCommFailure();

}  // namespace jd
