#pragma once

// A fresh folder under the system's temporary folder for the object's life,
// for the calibration caches a soak's opens write: never the real home
// folder, never another run's files.

#include <filesystem>

namespace soak {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace soak
