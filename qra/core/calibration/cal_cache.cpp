#include "qra/core/calibration/cal_cache.h"

#include <memory>
#include <string>

#include "instrument/files/cache_files.h"
#include "platform/data_folder/data_folder.h"

namespace qra {

namespace {

constexpr char kQra50Pattern[] = "%08d.qra50a_adjust";
constexpr char kQra80Pattern[] = "%08d.qra80_adjust";

// Longest full file name; a longer one is refused rather than cut short (a
// cut name would address another file).
constexpr size_t kMaxCacheName = 255;

// Empty when the data folder cannot be found or made: the cache is then
// unavailable, rather than written into the working directory.
std::string CacheName(const char* pattern, int serial) {
  return instrument::DataFolderFileName(pattern, serial, kMaxCacheName);
}

bool Exists(const char* pattern, int serial) {
  const std::string name = CacheName(pattern, serial);
  return !name.empty() && FileExists(name);
}

bool Remove(const char* pattern, int serial) {
  const std::string name = CacheName(pattern, serial);
  return !name.empty() && FileExists(name) && SystemDeleteFile(name.c_str());
}

}  // namespace

bool CorrectionFileExists50(int serial) { return Exists(kQra50Pattern, serial); }

bool CorrectionFileExists80(int serial) { return Exists(kQra80Pattern, serial); }

bool SaveCorrectionFile(int serial, const Qra50CalData* image) {
  return image != nullptr && instrument::WriteFileReplacing(CacheName(kQra50Pattern, serial), image, sizeof(*image));
}

bool SaveCorrectionFile(int serial, const Qra80CalData* image) {
  return image != nullptr && image->ChecksumValid() &&
         instrument::WriteFileReplacing(CacheName(kQra80Pattern, serial), image, sizeof(*image));
}

bool GetCorrectionsFromFile(int serial, Qra50CalData* image) {
  if (image == nullptr) return false;
  const auto scratch = std::make_unique<Qra50CalData>();
  if (!instrument::ReadFileExactly(CacheName(kQra50Pattern, serial), scratch.get(), sizeof(*scratch))) return false;
  *image = *scratch;
  return true;
}

bool GetCorrectionsFromFile(int serial, Qra80CalData* image) {
  if (image == nullptr) return false;
  const auto scratch = std::make_unique<Qra80CalData>();
  if (!instrument::ReadFileExactly(CacheName(kQra80Pattern, serial), scratch.get(), sizeof(*scratch)) ||
      !scratch->ChecksumValid()) {
    return false;
  }
  *image = *scratch;
  return true;
}

bool RemoveCorrectionFile(int serial) {
  // A serial belongs to one model; should both files exist, both are stale.
  const bool removed50 = Remove(kQra50Pattern, serial);
  const bool removed80 = Remove(kQra80Pattern, serial);
  return removed50 || removed80;
}

}  // namespace qra
