#pragma once

// What the network transport tests share: a data folder of their own (the
// error log and the calibration cache land there, never in the home folder),
// the error lines the log holds, and the simulated units' loopback addresses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

inline constexpr const char* kHostIP = "127.0.0.1";
inline constexpr const char* kUnitIP = "127.0.0.2";
inline constexpr const char* kSecondUnitIP = "127.0.0.3";

class NetTest : public ::testing::Test {
 protected:
  // The messages of the error log's "Error:" lines, without their stamps. (The
  // system may grant the socket less receive buffer than asked; that warning
  // is no error of the link.)
  std::vector<std::string> LoggedErrors() const {
    std::vector<std::string> errors;
    std::ifstream log(dataFolder_.Path() / "zr80_error_log.txt");
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find("Error: ");
      if (at != std::string::npos) errors.push_back(line.substr(at));
    }
    return errors;
  }

  const instrument_test::ScopedDataFolder dataFolder_;
};

}  // namespace zr_test
