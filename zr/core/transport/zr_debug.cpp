#include "zr/core/transport/zr_debug.h"

#include "platform/data_folder/data_folder.h"
#include "zr/core/zr_api.h"

namespace {
constexpr int kNetworkErrorLogMaxBytes = 1000000;
}

std::string GetNetworkErrorLogFileName() { return GetProgramDataPath() + "zr80_error_log.txt"; }

// Never destroyed: a transport thread of a unit still open may log while the
// process exits, which flushes and closes the file itself.
FileLogger& networkErrorLogger() {
  static FileLogger* const logger = new FileLogger(GetNetworkErrorLogFileName(), kNetworkErrorLogMaxBytes);
  return *logger;
}

extern "C" {

void zrStartDebugSystem(void) {}

void zrStopDebugSystem(void) {}

}  // extern "C"
