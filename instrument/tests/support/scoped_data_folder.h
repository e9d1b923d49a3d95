#pragma once

// Points the library's data folder (calibration caches, the network error
// log) at a fresh temporary folder for the object's life, so that a test never
// reads another run's files or writes into the real home folder. The folder
// is unique per object, so the same test may run in several builds at once.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/data_folder/data_folder_test_hooks.h"

namespace instrument_test {

class ScopedDataFolder {
 public:
  ScopedDataFolder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "zr_dataXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder at " << pattern;
    path_ = pattern;
    OverrideProgramDataPathForTesting(path_.string() + "/");
  }
  ~ScopedDataFolder() {
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace instrument_test
