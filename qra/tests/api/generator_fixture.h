#pragma once

// Simulated generators on the fake USB bus behind the library's exports:
// a fake clock (the open's two-second pauses pass at once), a temporary
// data folder for the calibration caches, and helpers to make tones and to
// read them back from the captured sample words.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qra/core/qra_api.h"
#include "sim/qra/cal_image_builder.h"
#include "sim/qra/simulated_generator.h"
#include "sim/usb/bus.h"
#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"

namespace qra_test {

using sim::qra::CalImageBuilder;
using sim::qra::CapturedSample;
using sim::qra::Model;
using sim::qra::SimulatedGenerator;

inline constexpr int kSerial50 = 10000050;
inline constexpr int kSerial80 = 10000080;

// Every level configuration reaches 10 - c dBm at scale 0.5, everywhere.
inline CalImageBuilder PlantedImage(Model model, uint32_t date) {
  CalImageBuilder builder(model);
  builder.Defaults().Date(date);
  for (int c = 0; c < 40; ++c) builder.AmplitudeEverywhere(c, 10.0f - static_cast<float>(c));
  if (model == Model::QRA80) builder.Sign();
  return builder;
}

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
    folder_ = std::filesystem::temp_directory_path() /
              ("qra_api_" + std::to_string(::getpid()) + "/");
    std::filesystem::create_directories(folder_);
    OverrideProgramDataPathForTesting(folder_.string());
  }
  void TearDown() override {
    for (int h = 0; h < 8; ++h) qraCloseDevice(h);
    sim::usb::Bus::UnplugAll();
    OverrideProgramDataPathForTesting("");
    instrument::UseRealClockForTesting();
    std::filesystem::remove_all(folder_);
  }

  std::shared_ptr<SimulatedGenerator> Plug(Model model, int serial, bool calibrated = true) {
    auto unit = std::make_shared<SimulatedGenerator>(model, std::to_string(serial));
    if (calibrated) unit->ProgramFlash(512, PlantedImage(model, 20260101).Bytes());
    sim::usb::Bus::Plug(unit, unit->Description());
    return unit;
  }

  int Open(int serial, int expectedStatus = qraNoError) {
    int handle = -1;
    EXPECT_EQ(qraOpenDeviceBySerial(&handle, serial), expectedStatus);
    return handle;
  }

  std::filesystem::path folder_;
};

// n samples of a complex tone of `cycles` per sample at amplitude a.
inline std::vector<float> Tone(int n, double cycles, double a) {
  std::vector<float> iq(2 * static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double phase = 2.0 * M_PI * cycles * k;
    iq[2 * k] = static_cast<float>(a * std::cos(phase));
    iq[2 * k + 1] = static_cast<float>(a * std::sin(phase));
  }
  return iq;
}

// Magnitude of the component at `cycles` per sample (Goertzel as a direct
// correlation), in sample-word units.
inline double ComponentAt(const std::vector<CapturedSample>& s, size_t first, size_t n, double cycles) {
  std::complex<double> sum = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const CapturedSample& x = s[first + k];
    sum += std::complex<double>(x.i, x.q) * std::polar(1.0, -2.0 * M_PI * cycles * static_cast<double>(k));
  }
  return std::abs(sum) / static_cast<double>(n);
}

}  // namespace qra_test
