#pragma once

// The texts of the statuses both builds of the library share.

#include "kq/core/kq_api_common.h"

namespace kqapi {

// The text of a shared status; null for any other value. Fixed, but for
// "not found" after a listing met an FTDI bridge this user may not open
// (platform/ftd2xx/bridge_access.h): then it says so.
const char* StatusText(kqStatus status);

// The text of a value that is no status.
inline constexpr const char* kInvalidStatusText = "Invalid Status Code";

}  // namespace kqapi
