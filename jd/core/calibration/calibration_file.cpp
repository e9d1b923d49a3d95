#include "jd/core/calibration/calibration_file.h"

#include <cstdio>

namespace jd {

bool LoadCalibrationFile(const char* path, JD20CalData* record) {
  if (path == nullptr || record == nullptr) {
    return false;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  const std::size_t read = std::fread(record, 1, sizeof *record, file);
  std::fclose(file);
  return read == sizeof *record;
}

bool SaveCalibrationFile(const char* path, const JD20CalData* record) {
  if (path == nullptr || record == nullptr) {
    return false;
  }
  std::FILE* file = std::fopen(path, "wb+");
  if (file == nullptr) {
    return false;
  }
  const std::size_t written = std::fwrite(record, 1, sizeof *record, file);
  // 76 bytes sit in the stream's buffer until fclose flushes them: a full disk
  // or a failing device shows only there.
  const bool flushed = std::fclose(file) == 0;
  return written == sizeof *record && flushed;
}

}  // namespace jd
