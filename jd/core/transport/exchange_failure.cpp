/*
 * Keeps one note per thread, overwritten by each new failure; a later successful exchange does not
 * clear it.
 */
#include "jd/core/transport/exchange_failure.h"

#include "jd/core/transport/port_names.h"

namespace jd {
namespace {

thread_local std::optional<ExchangeFailureNote> tLastCommFailure;

}  // namespace

JdStatus CommFailure(HANDLE port, ExchangeFailure what) {
  tLastCommFailure = ExchangeFailureNote{what, OpenPortDeviceName(port)};
  return jdCommErr;
}

const std::optional<ExchangeFailureNote>& LastCommFailure() { return tLastCommFailure; }

}  // namespace jd
