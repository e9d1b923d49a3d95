#pragma once

// The texts of the statuses both builds of the library share.

#include "kq/core/kq_api_common.h"

namespace kq {

// The text of a shared status; null for any other value. Fixed, but for
// "not found" after an open that met an FTDI bridge this user may not open
// or an analyzer another program holds (instrument/units/open_refusal.h):
// then it says so.
const char* StatusText(kqStatus status);

// The text of a value that is no status.
inline constexpr const char* kInvalidStatusText = "Invalid Status Code";

}  // namespace kq
