#pragma once

// A simulated JD20 attached as COM port kPort, with every Sleep of the library
// recorded instead of waited, and the per-user data folder (where the COM port
// links live) in a temporary folder of the test's own. Each test runs in a
// process of its own, so it may open up to eight devices.

#include "instrument/tests/support/scoped_data_folder.h"
#include "jd/core/jd_api.h"
#include "platform/win32/win32_test_hooks.h"
#include "sim/jd/simulated_jd20.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace jd_test {

// The record a calibrated test device holds. Exact binary fractions, so that
// the expected codes and diagnostics below are exact:
// - Vcc ranges: 256 -> 1 V, 768 -> 4 V (3/512 V per code); 1280 -> 5 V,
//   1792 -> 9 V and 2304 -> 10 V, 2816 -> 14 V (1/128 V per code); the range
//   boundaries are 4.5 V and 9.5 V.
// - Vtune: 8192 -> 0 V, 57344 -> 24 V (1/2048 V per code).
// - Channel 4: 1000 raw per volt, offset by 100 raw in range 1 only; the
//   boundaries are 4550 and 9550 raw.
// - Channel 2: value = (raw - 100) / 10.
inline JD20CalData FixtureRecord() {
  return JD20CalData{1,
                     {1.0f, 4.0f, 5.0f, 9.0f, 10.0f, 14.0f},
                     {0.0f, 24.0f},
                     {1000.0f, 4000.0f, 5100.0f, 9100.0f, 10000.0f, 14000.0f},
                     {100.0f, 900.0f},
                     {0.0f, 80.0f}};
}

// Field n of a record is the 4 bytes at offset 4n: the device stores the
// record field by field.
inline void StoreRecord(sim::jd::SimulatedJd20& device, const JD20CalData& record) {
  for (int n = 0; n < sim::jd::SimulatedJd20::kCalibrationFields; ++n) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&record) + 4 * n, 4);
    device.SetCalibrationField(n, bits);
  }
}

inline JD20CalData StoredRecord(const sim::jd::SimulatedJd20& device) {
  JD20CalData record{};
  for (int n = 0; n < sim::jd::SimulatedJd20::kCalibrationFields; ++n) {
    const std::uint32_t bits = device.CalibrationField(n);
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + 4 * n, &bits, 4);
  }
  return record;
}

inline bool SameBytes(const JD20CalData& a, const JD20CalData& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class JdDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 5;
  // A port number whose device does not exist: opening it gives jdPortOpenErr.
  static constexpr int kMissingPort = 9;

  void SetUp() override {
    StoreRecord(device_, FixtureRecord());
    AttachComPortForTesting(kPort, device_.PortPath());
    AttachComPortForTesting(kMissingPort, "/nonexistent/jd-port");
    SetSleepHookForTesting(
        [](std::uint32_t ms, void* waits) {
          static_cast<std::vector<std::uint32_t>*>(waits)->push_back(ms);
        },
        &waits_);
  }

  void TearDown() override {
    SetSleepHookForTesting(nullptr, nullptr);
    AttachComPortForTesting(kPort, "");
    AttachComPortForTesting(kMissingPort, "");
  }

  // Opens the simulated device, which must succeed.
  int Open() {
    int device = -1;
    EXPECT_EQ(jdOpenDevice(kPort, &device), jdNoError);
    return device;
  }

  // Maps COM port comPort to device as a user does: a link named com<comPort>
  // in the folder dosdevices of the data folder.
  void LinkComPort(int comPort, const std::filesystem::path& device) {
    const std::filesystem::path links = dataFolder_.Path() / "dosdevices";
    std::filesystem::create_directories(links);
    std::filesystem::create_symlink(device, links / ("com" + std::to_string(comPort)));
  }

  const instrument_test::ScopedDataFolder dataFolder_;
  sim::jd::SimulatedJd20 device_;
  std::vector<std::uint32_t> waits_;  // milliseconds, in the order Sleep was called
};

}  // namespace jd_test
