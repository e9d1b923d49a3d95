/*
 * Maps a unit's serial number to its two files and moves whole images and GPS records between them
 * and the caller's memory, keeping no state. The image size follows from isZR90 alone, so the flag
 * must match the buffer: 4 MiB or 8 MiB.
 */
#include "zr/core/calibration/cal_data_cache.h"

#include "zr/core/calibration/cal_data.h"
#include "instrument/files/cache_files.h"
#include "platform/data_folder/data_folder.h"

namespace zr {

namespace {

// Longest full file names the library has always used; a longer one is
// refused rather than cut short (a cut name would address another file).
constexpr size_t kMaxCacheName = 254;
constexpr size_t kMaxGpsName = 255;

std::string CacheName(int serial) { return instrument::DataFolderFileName("zr%08d.bin", serial, kMaxCacheName); }
std::string GpsName(int serial) { return instrument::DataFolderFileName("zr%08dgps.bin", serial, kMaxGpsName); }

size_t ImageSize(bool isZR90) { return isZR90 ? kZR90ImageSize : kZR80ImageSize; }

}  // namespace

bool CorrectionFileExists(int serial) {
  const std::string name = CacheName(serial);
  // An empty name stands for a refused one and must not reach the file system.
  return !name.empty() && FileExists(name);
}

bool SaveCorrectionFile(int serial, const void* image, bool isZR90) {
  return image != nullptr && instrument::WriteFileReplacing(CacheName(serial), image, ImageSize(isZR90));
}

bool GetCorrectionsFromFile(int serial, void* image, bool isZR90) {
  return instrument::ReadFileExactly(CacheName(serial), image, ImageSize(isZR90));
}

bool DeleteCorrectionsFile(int serial) {
  const std::string name = CacheName(serial);
  return !name.empty() && SystemDeleteFile(name.c_str());
}

bool StoreGPSCorrection(int serial, GPSCal cal) {
  return instrument::WriteGpsCalRecord(GpsName(serial), instrument::GpsCalRecord{cal.time, cal.dac});
}

bool ReadGPSCorrection(int serial, GPSCal& cal) {
  // Reading into a local record keeps a failed read from touching cal.
  instrument::GpsCalRecord record;
  if (!instrument::ReadGpsCalRecord(GpsName(serial), record)) return false;
  cal = {true, record.time, record.dac};
  return true;
}

}  // namespace zr
