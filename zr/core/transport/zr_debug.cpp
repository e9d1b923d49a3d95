#include "zr/core/transport/zr_debug.h"

#include "platform/data_folder/data_folder.h"
#include "zr/core/zr_api.h"

namespace zr {
namespace {
constexpr int kNetworkErrorLogMaxBytes = 1000000;
}

std::string GetNetworkErrorLogFileName() {
  // Without the folder there is no log, rather than one in whatever
  // directory the client happens to run in.
  const std::string folder = GetProgramDataPath();
  return folder.empty() ? std::string() : folder + "zr80_error_log.txt";
}

// Never destroyed: a transport thread of a unit still open may log while the
// process exits, which flushes and closes the file itself.
instrument::FileLogger& networkErrorLogger() {
  static instrument::FileLogger* const logger = new instrument::FileLogger(GetNetworkErrorLogFileName(), kNetworkErrorLogMaxBytes);
  return *logger;
}

}  // namespace zr

extern "C" {

void zrStartDebugSystem(void) {}

void zrStopDebugSystem(void) {}

}  // extern "C"
