#pragma once

// What the network transport tests share: a data folder of their own (the
// error log and the calibration cache land there, never in the home folder),
// the error lines the log holds, and the simulated units' loopback addresses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zr/core/shared/data_folder_test_hooks.h"

namespace zrnet::testing {

inline constexpr const char* kHostIP = "127.0.0.1";
inline constexpr const char* kUnitIP = "127.0.0.2";
inline constexpr const char* kSecondUnitIP = "127.0.0.3";

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process: the same test may run in several builds at once.
    folder_ = std::filesystem::path(::testing::TempDir()) / ("zr_net_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    OverrideProgramDataPathForTesting(folder_.string() + "/");
  }

  void TearDown() override {
    OverrideProgramDataPathForTesting("");
    std::filesystem::remove_all(folder_);
  }

  // The messages of the error log's "Error:" lines, without their stamps. (The
  // system may grant the socket less receive buffer than asked; that warning
  // is no error of the link.)
  std::vector<std::string> LoggedErrors() const {
    std::vector<std::string> errors;
    std::ifstream log(folder_ / "zr80_error_log.txt");
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find("Error: ");
      if (at != std::string::npos) errors.push_back(line.substr(at));
    }
    return errors;
  }

  std::filesystem::path folder_;
};

}  // namespace zrnet::testing
