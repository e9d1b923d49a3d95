/*
 * Formats each message into one shared buffer under the mutex, then writes stamp and text and
 * flushes them. The file is opened by the first Log call that needs it, and a failed open sets a
 * flag that turns later calls away early.
 */
#include "instrument/files/file_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>

#include "platform/data_folder/regular_file.h"

namespace instrument {

FileLogger::FileLogger(const std::string& path, int maxBytes) : maxBytes_(maxBytes), path_(path) {}

FileLogger::~FileLogger() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileLogger::Open(bool restart) {
  const int fd = OpenRegularFile(path_, O_WRONLY | O_CREAT | (restart ? O_TRUNC : O_APPEND), 0666);
  file_ = fd < 0 ? nullptr : fdopen(fd, restart ? "w" : "a");
  if (file_ == nullptr) {
    // fdopen takes over the descriptor only on success, so after a failure it must be closed here.
    if (fd >= 0) close(fd);
    disabled_ = true;
  }
  return file_ != nullptr;
}

void FileLogger::WriteStamped(const char* stamp) {
  std::fputs(stamp, file_);
  std::fputs(message_.data(), file_);
  std::fflush(file_);
}

bool FileLogger::Log(const char* format, ...) {
  std::lock_guard lock(mutex_);
  if (format == nullptr || disabled_) return false;
  if (file_ == nullptr && !Open(false)) return false;

  va_list args;
  va_start(args, format);
  std::vsnprintf(message_.data(), message_.size(), format, args);
  va_end(args);

  char stamp[80];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(stamp, sizeof(stamp), "%F %T: ", &local) == 0) stamp[0] = '\0';

  WriteStamped(stamp);
  // The position after the flush counts text from earlier runs too; a file of exactly maxBytes_ is
  // kept.
  if (std::ftell(file_) > maxBytes_) {
    std::fclose(file_);
    file_ = nullptr;
    if (!Open(true)) return false;
    WriteStamped(stamp);
  }
  return true;
}

}  // namespace instrument
