#include "instrument/files/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/data_folder/data_folder.h"
#include "platform/data_folder/regular_file.h"
#include "instrument/base/little_endian.h"

namespace instrument {

namespace {

constexpr char kGpsTag[4] = {'y', 'q', 'g', '\0'};
constexpr uint32_t kGpsRecordVersion = 1;

// Writes all of [data, data + size) to fd, retrying short and interrupted
// writes (a regular file on a nearly full disk may accept part of a block).
bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, data, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A name no other writer in this or another process picks at the same time.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

}  // namespace

std::string DataFolderFileName(const char* format, int serial, size_t maxLength) {
  char name[64];
  const int length = std::snprintf(name, sizeof(name), format, serial);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(name)) return {};
  // Without the folder the bare name would lead into the working directory,
  // where any file of that name would pass for the unit's calibration.
  const std::string folder = GetProgramDataPath();
  if (folder.empty()) return {};
  std::string path = folder + name;
  if (path.size() > maxLength) return {};
  return path;
}

bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (data == nullptr && size > 0)) return false;
  const std::string temporary = TemporaryNameFor(path);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  // Flush before the rename: otherwise a power loss can leave the new name
  // pointing at a file whose blocks never reached the disk.
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool ReadFileExactly(const std::string& path, void* data, size_t size) {
  if (path.empty() || data == nullptr) return false;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat info{};
  bool ok = fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == static_cast<uint64_t>(size);
  ok = ok && ReadAll(fd, static_cast<unsigned char*>(data), size);
  close(fd);
  return ok;
}

bool WriteGpsCalRecord(const std::string& path, const GpsCalRecord& record) {
  unsigned char bytes[kGpsCalRecordSize] = {};
  std::memcpy(bytes, kGpsTag, sizeof(kGpsTag));
  StoreLE32(bytes + 4, kGpsRecordVersion);
  StoreLE64(bytes + 8, static_cast<uint64_t>(record.time));
  bytes[16] = static_cast<unsigned char>(record.dac);
  bytes[17] = static_cast<unsigned char>(record.dac >> 8);
  return WriteFileReplacing(path, bytes, sizeof(bytes));
}

bool ReadGpsCalRecord(const std::string& path, GpsCalRecord& record) {
  unsigned char bytes[kGpsCalRecordSize];
  if (!ReadFileExactly(path, bytes, sizeof(bytes))) return false;
  if (std::memcmp(bytes, kGpsTag, sizeof(kGpsTag)) != 0) return false;
  if (LoadLE32(bytes + 4) != kGpsRecordVersion) return false;
  record.time = static_cast<int64_t>(LoadLE64(bytes + 8));
  record.dac = static_cast<uint16_t>(bytes[16] | (bytes[17] << 8));
  return true;
}

}  // namespace instrument
