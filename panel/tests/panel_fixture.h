#pragma once

// A simulated analyzer on the fake FTDI bus, host time on the fake clock
// (the unit's streams follow the host's sleeps), and a scratch working
// directory for the calibration files the panel reads from there.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel/tests/calibration_files.h"
#include "sim/kq/simulated_kq.h"

namespace panel_test {

constexpr int kSerial = 12345678;

class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Attaches a KQ10 with these input tones.
  sim::kq::SimulatedKq& AttachUnit(std::vector<sim::kq::Tone> tones = {});
  // Attaches the unit set up so, under the serial number the files carry.
  sim::kq::SimulatedKq& AttachUnit(sim::kq::KqSetup setup);
  // Writes the unit's calibration files into the working directory; a size
  // below the full one writes a short file.
  void WriteQvx(std::size_t bytes = 3128) const;
  void WriteTemperatureFile(std::size_t bytes = 0) const;
  void WriteCalibration() const {
    WriteQvx();
    WriteTemperatureFile();
  }
  // Commands the unit received, each its decoded bytes, since the last clear.
  std::vector<std::vector<std::uint8_t>> Commands() const;
  void ClearCommands();

  std::shared_ptr<sim::kq::SimulatedKq> unit_;

 private:
  std::string previousDirectory_;
  std::string scratch_;
};

}  // namespace panel_test
