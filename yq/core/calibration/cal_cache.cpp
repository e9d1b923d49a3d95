#include "yq/core/calibration/cal_cache.h"

#include <string>

#include "instrument/files/cache_files.h"
#include "platform/data_folder/data_folder.h"

namespace yq {
namespace {

// The full name always fitted a buffer of 255 characters; a longer one is
// refused rather than cut short, which would address another file.
constexpr size_t kMaxCacheName = 254;

std::string CacheName(int serial) { return instrument::DataFolderFileName("yq%08d.bin", serial, kMaxCacheName); }

}  // namespace

bool CorrectionFileExists(int serial) {
  const std::string name = CacheName(serial);
  return !name.empty() && FileExists(name);
}

bool SaveCorrectionFile(int serial, const void* image) {
  return image != nullptr && instrument::WriteFileReplacing(CacheName(serial), image, kCalImageBytes);
}

bool GetCorrectionsFromFile(int serial, void* image) {
  return instrument::ReadFileExactly(CacheName(serial), image, kCalImageBytes);
}

}  // namespace yq
