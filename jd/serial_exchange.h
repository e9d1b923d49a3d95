#pragma once

// One request/reply exchange on a device port: the single way the jd library
// talks to a JD20.

#include "jd/jd_api.h"
#include "platform/win32/win32.h"

#include <cstdint>
#include <span>

namespace jd {

// Writes request, then reads exactly reply.size() bytes into reply. jdCommErr
// when either transfer fails or moves fewer bytes (the port's time-out bounds
// the wait for a silent device); the caller checks the reply's content. Made
// once, never retried: a retry after a lost reply could set a device twice or
// take a late reply for the next one.
JdStatus Exchange(HANDLE port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply);

}  // namespace jd
