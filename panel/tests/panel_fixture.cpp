/*
 * Gives each panel test a fake clock, a scratch working directory and, on request, a simulated
 * unit on the bus. Sleeps on the fake clock advance the unit, calibration files are written by
 * relative name into the scratch directory, and the frames the unit received can be read back as
 * commands.
 */
#include "panel/tests/panel_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim/ftdi/bus.h"
#include "instrument/base/clock_test_hooks.h"

namespace panel_test {

namespace {

// A size below bytes.size() writes a cut-short file; it must not exceed it, as the write would
// read past the vector.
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

void PanelFixture::SetUp() {
  instrument::UseFakeClockForTesting(0, 1000);
  instrument::SetFakeSleepHookForTesting([this](std::uint64_t ms) {
    // Sleeps can come before a unit is attached, so unit_ may be null.
    if (unit_) unit_->Advance(ms);
  });
  previousDirectory_ = std::filesystem::current_path().string();
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/panel_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  scratch_ = pattern;
  std::filesystem::current_path(scratch_);
}

void PanelFixture::TearDown() {
  // The hook captures this fixture, so it is removed before the unit goes.
  instrument::SetFakeSleepHookForTesting({});
  sim::ftdi::ResetBus();
  unit_.reset();
  instrument::UseRealClockForTesting();
  // Leave the scratch directory before deleting it.
  std::filesystem::current_path(previousDirectory_);
  std::filesystem::remove_all(scratch_);
}

sim::kq::SimulatedKq& PanelFixture::AttachUnit(std::vector<sim::kq::Tone> tones) {
  sim::kq::KqSetup setup;
  setup.tones = std::move(tones);
  return AttachUnit(std::move(setup));
}

sim::kq::SimulatedKq& PanelFixture::AttachUnit(sim::kq::KqSetup setup) {
  // Overrides any serial in the setup, so the unit matches the names FileName builds from kSerial.
  setup.serial = std::to_string(kSerial);
  unit_ = sim::kq::AttachKq(std::move(setup)).model;
  return *unit_;
}

void PanelFixture::WriteQvx(std::size_t bytes) const { WriteFile(FileName("%.8d.qvx"), FlatQvxImage(), bytes); }

void PanelFixture::WriteTemperatureFile(std::size_t bytes) const {
  const std::vector<std::uint8_t> file = ZeroTemperatureFile();
  // Zero bytes means the whole file, not an empty one.
  WriteFile(FileName("D%.8d.bin"), file, bytes == 0 ? file.size() : bytes);
}

std::vector<std::vector<std::uint8_t>> PanelFixture::Commands() const {
  std::vector<std::vector<std::uint8_t>> commands;
  for (const auto& frame : unit_->Frames()) commands.push_back(frame.bytes);
  return commands;
}

void PanelFixture::ClearCommands() { unit_->ClearFrames(); }

}  // namespace panel_test
