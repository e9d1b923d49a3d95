#include "platform/data_folder/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/data_folder/data_folder_test_hooks.h"

namespace {

constexpr const char* kFolderName = "/.vantrel/";

// The cache is written by whichever thread first asks (an open on the caller's
// thread, the error log on a transport thread), so it is guarded.
struct PathState {
  std::mutex mutex;
  std::string cachedPath;    // guarded by mutex
  std::string overridePath;  // guarded by mutex; tests only
};

// Never destroyed: a transport thread may still log while the process exits.
PathState& Paths() {
  static PathState* const state = new PathState;
  return *state;
}

// Home directory of the real user id. The environment (HOME) is deliberately
// not consulted: a library must not let the caller's environment redirect
// where it writes.
std::string HomeDirectory() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr) {
    return {};
  }
  return result->pw_dir;
}

}  // namespace

std::string GetProgramDataPath() {
  PathState& paths = Paths();
  std::lock_guard<std::mutex> lock(paths.mutex);
  if (!paths.cachedPath.empty()) return paths.cachedPath;

  std::string path;
  if (!paths.overridePath.empty()) {
    path = paths.overridePath;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    path = home + kFolderName;
  }
  struct stat info{};
  if (stat(path.c_str(), &info) != 0 && mkdir(path.c_str(), 0777) != 0) return {};
  paths.cachedPath = path;
  return path;
}

std::string GetCorrectionFilePath() { return GetProgramDataPath(); }

bool FileExists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

bool SystemDeleteFile(const char* path) { return path != nullptr && std::remove(path) == 0; }

void OverrideProgramDataPathForTesting(const std::string& folder) {
  PathState& paths = Paths();
  std::lock_guard<std::mutex> lock(paths.mutex);
  paths.overridePath = folder;
  paths.cachedPath.clear();
}
