/*
 * Formats a unit's two cache file names into a bounded buffer and returns both or neither.
 */
#include "kq/core/calibration/cache_file_names.h"

#include <cstdio>

#include "kq/core/calibration/cal_layout.h"

namespace kq {
namespace {

std::string Format(const char* pattern, const std::string& folder, int serialNumber) {
  char name[kMaxCacheFileName + 1];
  const int length = std::snprintf(name, sizeof(name), pattern, folder.c_str(), serialNumber);
  // snprintf returns the length the whole name needs, so a result above 260 means the buffer holds
  // a cut name.
  if (length < 0 || static_cast<size_t>(length) > kMaxCacheFileName) return {};
  return name;
}

}  // namespace

CacheFileNames MakeCacheFileNames(const std::string& folder, int serialNumber) {
  CacheFileNames names{Format("%s/%08d.qvx", folder, serialNumber),
                       Format("%s/D%08d.bin", folder, serialNumber)};
  if (names.qvx.empty() || names.block.empty()) return {};
  return names;
}

}  // namespace kq
