#include "panel/tests/panel_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "panel/core/temperature_corrections.h"
#include "sim/ftdi/bus.h"
#include "zr/core/shared/clock_test_hooks.h"

namespace panel_test {

namespace {

void Put16(std::vector<std::uint8_t>& image, int offset, int value) {
  image[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
  image[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes, std::size_t size) {
  std::ofstream file(name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

std::string FileName(const char* format) {
  char name[32];
  std::snprintf(name, sizeof name, format, kSerial);
  return name;
}

}  // namespace

std::vector<std::uint8_t> FlatQvxImage() {
  std::vector<std::uint8_t> image(3128, 0);
  for (int i = 132; i < 2436; ++i) image[static_cast<std::size_t>(i)] = 128;  // 0 dB attenuation error
  for (int i = 0; i < 51; ++i) {
    image[static_cast<std::size_t>(2436 + i)] = 100;  // flatness 1.0
    image[static_cast<std::size_t>(2488 + i)] = 100;
  }
  Put16(image, 2544, 32768);
  Put16(image, 2546, 32768);
  Put16(image, 2548, 32768);
  return image;
}

std::vector<std::uint8_t> ZeroTemperatureFile() {
  std::vector<std::uint8_t> bytes(panel::kTemperatureFileBytes, 0);
  // The scalars follow the 104 leading doubles and the six tables.
  const std::size_t scalarsAt = 104 + (panel::kLowBandSteps + panel::kHighBandSteps) * (panel::kAttenSteps + 2);
  for (int b = 0; b < panel::kTemperatureBlocks; ++b) {
    const double temperature = -20.0 + 5.0 * b;
    const std::size_t at = (static_cast<std::size_t>(b) * panel::kBlockDoubles + scalarsAt + 2) * 8;
    std::memcpy(&bytes[at], &temperature, sizeof temperature);  // little-endian host
  }
  return bytes;
}

void PanelFixture::SetUp() {
  UseFakeClockForTesting(0, 1000);
  SetFakeSleepHookForTesting([this](std::uint64_t ms) {
    if (unit_) unit_->Advance(ms);
  });
  previousDirectory_ = std::filesystem::current_path().string();
  char pattern[] = "/tmp/panel_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  scratch_ = pattern;
  std::filesystem::current_path(scratch_);
}

void PanelFixture::TearDown() {
  SetFakeSleepHookForTesting({});
  sim::ftdi::ResetBus();
  unit_.reset();
  UseRealClockForTesting();
  std::filesystem::current_path(previousDirectory_);
  std::filesystem::remove_all(scratch_);
}

sim::kq::SimulatedKq& PanelFixture::AttachUnit(std::vector<sim::kq::Tone> tones) {
  sim::kq::KqSetup setup;
  setup.serial = std::to_string(kSerial);
  setup.tones = std::move(tones);
  unit_ = sim::kq::AttachKq(std::move(setup)).model;
  return *unit_;
}

void PanelFixture::WriteQvx(std::size_t bytes) const { WriteFile(FileName("%.8d.qvx"), FlatQvxImage(), bytes); }

void PanelFixture::WriteTemperatureFile(std::size_t bytes) const {
  const std::vector<std::uint8_t> file = ZeroTemperatureFile();
  WriteFile(FileName("D%.8d.bin"), file, bytes == 0 ? file.size() : bytes);
}

std::vector<std::vector<std::uint8_t>> PanelFixture::Commands() const {
  std::vector<std::vector<std::uint8_t>> commands;
  for (const auto& frame : unit_->Frames()) commands.push_back(frame.bytes);
  return commands;
}

void PanelFixture::ClearCommands() { unit_->ClearFrames(); }

}  // namespace panel_test
