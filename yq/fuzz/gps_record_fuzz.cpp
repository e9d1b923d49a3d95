// The GPS calibration record "yq%08dgps.bin" as a user's data folder may hold
// it: the input is the whole file, read both by the shared record reader that
// every library's record goes through and by the yq library's own call, from
// a temporary data folder. A record is taken only when it is 64
// bytes long with its tag and version, and then holds exactly the time and
// DAC value stored in it; any other file leaves what the device held.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/assert/always_assert.h"
#include "yq/core/aux/gps_record_file.h"
#include "instrument/files/cache_files.h"
#include "platform/data_folder/data_folder_test_hooks.h"

namespace {

constexpr const char* kSource = "yq_gps_record";
constexpr int kSerial = 10203040;
constexpr std::size_t kRecordBytes = 64;
constexpr char kTag[4] = {'y', 'q', 'g', '\0'};

// What a device holds before it reads its record.
constexpr std::int64_t kHeldTime = -7;
constexpr std::uint16_t kHeldDac = 0xA5A5;

// A data folder of this process's own, removed at exit.
class TemporaryDataFolder {
 public:
  TemporaryDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yq_gps_recordXXXXXX").string();
    ALWAYS_ASSERT(kSource, mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    OverrideProgramDataPathForTesting(path_.string() + "/");
  }
  ~TemporaryDataFolder() {
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDataFolder(const TemporaryDataFolder&) = delete;
  TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

  std::string PathOf(const char* format) const {
    char name[32];
    std::snprintf(name, sizeof name, format, kSerial);
    return (path_ / name).string();
  }

  void Put(const char* format, const std::uint8_t* data, std::size_t size) const {
    std::ofstream(PathOf(format), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::filesystem::path path_;
};

std::uint64_t LoadLE(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Taken exactly when the file is a record, and then with its values;
// otherwise the held values stay.
void CheckRead(bool read, bool valid, std::int64_t time, std::uint16_t dac, const std::uint8_t* data,
               std::size_t size) {
  const bool record = size == kRecordBytes && std::memcmp(data, kTag, sizeof kTag) == 0 && LoadLE(data + 4, 4) == 1;
  ALWAYS_ASSERT(kSource, read == record);
  if (record) {
    ALWAYS_ASSERT(kSource, valid && time == static_cast<std::int64_t>(LoadLE(data + 8, 8)) && dac == LoadLE(data + 16, 2));
  } else {
    ALWAYS_ASSERT(kSource, !valid && time == kHeldTime && dac == kHeldDac);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TemporaryDataFolder folder;
  folder.Put("yq%08dgps.bin", data, size);

  instrument::GpsCalRecord shared{kHeldTime, kHeldDac};
  const bool sharedRead = instrument::ReadGpsCalRecord(folder.PathOf("yq%08dgps.bin"), shared);
  CheckRead(sharedRead, sharedRead, shared.time, shared.dac, data, size);
  yq::GPSCal yq{false, kHeldTime, kHeldDac};
  const bool yqRead = yq::ReadGPSCorrection(kSerial, yq);
  CheckRead(yqRead, yq.valid, yq.time, yq.dac, data, size);
  return 0;
}
