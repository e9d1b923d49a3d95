#pragma once

// The texts of the statuses both builds of the library share.

#include "kq/core/kq_api_common.h"

namespace kqapi {

// The fixed text of a shared status; null for any other value.
const char* StatusText(kqStatus status);

// The text of a value that is no status.
inline constexpr const char* kInvalidStatusText = "Invalid Status Code";

}  // namespace kqapi
