#pragma once

// A simulated YQ70 opened through the exports for the engine benchmarks: on
// the fake clock (its 3-second pauses take no time), with a data folder of
// the benchmark's own (never the user's), its calibration cached so that it
// opens without reading its flash, and streaming as fast as the host takes
// its data. Once the host runs what it is to be timed on, the unit's answers
// are recorded (RecordAnswers, then one pass of the host's packets) and played
// back (ReplayAnswers): the timed figure then holds the host's work and the
// simulated bus that carries the blocks into the host's transfers, not the
// model forming every sample, which a real unit does in hardware.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sim/usb/bus.h"
#include "sim/yq/calibration_fixture.h"
#include "sim/yq/sample_source.h"
#include "sim/yq/usb_unit.h"
#include "yq/core/yq_api.h"
#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"

class SimulatedUnit {
 public:
  static constexpr int kSerial = 31415926;

  SimulatedUnit() {
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 0);
    char pattern[] = "/tmp/bench_yq_dataXXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder_ = pattern;
    OverrideProgramDataPathForTesting(folder_.string() + "/");
    const std::vector<std::uint8_t> image = sim::yq::FixtureCalibrationImage();
    char name[32];
    std::snprintf(name, sizeof name, "yq%08d.bin", kSerial);
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    sim::yq::UnitOptions options;
    options.serial = kSerial;
    options.program = sim::yq::Program::kRun;
    options.calibrationImage = image;
    unit_ = sim::yq::UsbUnit::Plug(std::move(options));
    unit_->Analyzer().SetSampleSource(std::make_shared<sim::yq::SilentSource>());
    if (yqOpenDeviceBySerial(&handle_, kSerial) != yqNoError) handle_ = -1;
  }
  ~SimulatedUnit() {
    if (handle_ >= 0) yqCloseDevice(handle_);
    sim::usb::Bus::UnplugAll();
    OverrideProgramDataPathForTesting("");
    instrument::UseRealClockForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SimulatedUnit(const SimulatedUnit&) = delete;
  SimulatedUnit& operator=(const SimulatedUnit&) = delete;

  // -1 when the unit could not be opened.
  int Handle() const { return handle_; }

  bool RecordAnswers() { return unit_->RecordAnswers(); }
  bool ReplayAnswers() { return unit_->ReplayAnswers(); }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<sim::yq::UsbUnit> unit_;
  int handle_ = -1;
};
