#pragma once

// A small append-only text log with a size limit, safe to call from any
// thread. Each message is written as one line prefix, the local date and time
// ("%F %T: "), followed by the message, which carries its own line end. When
// the file grows past maxBytes it is restarted, holding just the message that
// crossed the limit.
//
// The file is opened on the first message. A file that cannot be opened (no
// folder, no permission, or something other than a regular file under its
// name) switches the logger off for good: logging must never disturb, let
// alone block, the transfers that report through it.

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

namespace instrument {

class FileLogger {
 public:
  FileLogger(const std::string& path, int maxBytes);
  ~FileLogger();
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  // Appends one stamped message (printf rules; cut to 2047 bytes). True when
  // it was written.
  bool Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // Opens path_ to append, or emptied to restart; on failure the logger goes
  // off.
  bool Open(bool restart);
  void WriteStamped(const char* stamp);

  const int maxBytes_;
  const std::string path_;
  std::mutex mutex_;
  FILE* file_ = nullptr;       // guarded by mutex_
  bool disabled_ = false;      // guarded by mutex_
  std::array<char, 2048> message_{};  // guarded by mutex_
};

}  // namespace instrument
