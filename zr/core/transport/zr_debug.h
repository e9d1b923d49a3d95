#pragma once

// The zr library's one log: network failures of the UDP transport and of the
// service packets (socket errors, receive errors, sequence gaps), in
// "zr80_error_log.txt" in the data folder, restarted past 1,000,000 bytes.

#include <string>

#include "instrument/files/file_logger.h"

namespace zr {

// Data folder + "zr80_error_log.txt"; empty (no log) without a data folder.
std::string GetNetworkErrorLogFileName();

// The process-wide network error log. Made on first use, so that the data
// folder is looked up only when something is logged.
instrument::FileLogger& networkErrorLogger();

}  // namespace zr
