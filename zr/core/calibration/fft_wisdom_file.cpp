#include "zr/core/calibration/fft_wisdom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/ne10/fftw_wisdom_store.h"
#include "instrument/files/cache_files.h"
#include "platform/data_folder/data_folder.h"
#include "platform/data_folder/regular_file.h"

namespace zr {

namespace {

constexpr const char* kFileName = "fftwf_wisdom.txt";
// Wisdom for every length and kind the library plans stays far below this; a
// larger file is not ours to parse.
constexpr off_t kMaxWisdomBytes = 4 << 20;

// The whole file as text, or empty when it is missing, not a regular file,
// larger than kMaxWisdomBytes or unreadable.
std::string ReadSmallFile(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return {};
  struct stat info{};
  std::string text;
  if (fstat(fd, &info) == 0 && info.st_size <= kMaxWisdomBytes) {
    text.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got == text.size() ? got : 0);
  }
  close(fd);
  return text;
}

class WisdomFile final : public platform::fftw::WisdomStore {
 public:
  void SetFolder(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(mutex_);
    path_ = folder + kFileName;
  }

  std::string Load() override { return ReadSmallFile(Path()); }

  void Save(const std::string& wisdom) override {
    instrument::WriteFileReplacing(Path(), wisdom.data(), wisdom.size());
  }

 private:
  std::string Path() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return path_;
  }

  std::mutex mutex_;
  std::string path_;  // guarded by mutex_
};

}  // namespace

void KeepFftWisdomInDataFolder() {
  // Never destroyed: the plan cache may call it until the process ends.
  static WisdomFile* const file = new WisdomFile;
  const std::string folder = GetProgramDataPath();
  if (folder.empty()) {
    platform::fftw::UseWisdomStore(nullptr);
    return;
  }
  file->SetFolder(folder);
  platform::fftw::UseWisdomStore(file);
}

}  // namespace zr
