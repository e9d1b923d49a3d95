#pragma once

// One request/reply exchange on a device port: the single way the jd library
// talks to a JD20.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <cstdint>
#include <span>

namespace jd {

// Discards whatever input is still pending, writes request, then reads exactly
// reply.size() bytes into reply, beginning with header (the bytes every reply
// to this request starts with: its acknowledgement or its echo; not longer
// than reply). Bytes ahead of the header are skipped, up to a bound: a reply
// that came too late for the exchange before, or line noise, then costs
// nothing but that exchange, never every exchange after it.
//
// jdCommErr when a transfer fails or moves fewer bytes (the port's time-out
// bounds the wait for a silent device) or no header turns up within the
// bound, with the failure noted for its text (exchange_failure.h); the caller
// checks the rest of the reply. Made once, never retried: a
// retry after a lost reply could set a device twice.
JdStatus Exchange(HANDLE port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                  std::span<const std::uint8_t> header);

}  // namespace jd
