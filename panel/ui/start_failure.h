#pragma once

// The one line the panel prints on standard error when it cannot start, so
// that a user can tell a missing analyzer from missing calibration files.

#include <string>

namespace panel {

// The text for a failed CMyVantrel::Initialize: `status` is its result
// (kOpenFailed, kCalFileMissing or kTemperatureFileMissing), `serial` the
// serial number of the analyzer that was found.
std::string StartFailureText(int status, int serial);

}  // namespace panel
