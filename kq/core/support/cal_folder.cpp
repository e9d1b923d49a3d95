#include "kq/core/support/cal_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace kq {
namespace {

// The folders are never destroyed: an open on another thread may still read
// them while the process exits.
std::string& CalFilePath() {
  static std::string* const path = new std::string;
  return *path;
}

std::string WorkingDirectory() {
  const std::unique_ptr<char, decltype(&std::free)> folder(get_current_dir_name(), &std::free);
  return folder ? std::string(folder.get()) : std::string();
}

}  // namespace

void setCalFilePath(std::string path) { CalFilePath() = std::move(path); }

std::string getCorrectionFilePath() {
  const std::string& path = CalFilePath();
  return path.empty() ? getAppDataPath() : path;
}

std::string getAppDataPath() {
  static const std::string* const folder = new std::string(WorkingDirectory());
  struct stat info {};
  if (stat(folder->c_str(), &info) != 0) std::fputs("stat: ", stdout);
  return *folder;
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace kq
