#pragma once

// A simulated zr unit on the simulated USB bus (or on loopback UDP), opened and used through the
// exported functions. Pauses run on the fake clock (a preset's 3 s takes no
// time); transfer time-outs are the bus's own. The data folder is a fresh
// temporary folder, so calibration caches and GPS records never reach the
// real home directory.
//
// What the unit received is read back from its register file and its clock,
// decoded here from the register map, not through the library's encoder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/cal_image_builder.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/common/command_words.h"
#include "sim/zr/usb_unit.h"
#include "instrument/base/clock_test_hooks.h"
#include "zr/core/zr_api.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

// Registers of the unit's map that the services write.
inline constexpr uint16_t kFanRegister = 0x02A;
inline constexpr uint16_t kReferencesRegister = 0x02E;
inline constexpr uint16_t kPowerWordRegister = 0x034;
inline constexpr uint16_t kRFSupplyRegister = 0x150;
inline constexpr uint16_t kGPIORegister = 0x1A0;
inline constexpr uint16_t kSPIDataRegister = 0x1A2;
inline constexpr uint16_t kGPSMessageRegister = 0x1C0;

inline constexpr uint64_t kFakeEpochNanos = 1700000000000000000;

// Random bytes over every correction table of `image` (the ZR80's flash
// part; as far into a ZR90's), behind its date and version.
inline void ScrambleCorrections(sim::zr::CalImageBuilder& image) {
  constexpr size_t kFirstTableByte = 0x40008;
  constexpr size_t kEndOfZR80Flash = 2410016;
  std::mt19937 random(20240101);
  for (size_t i = kFirstTableByte; i < kEndOfZR80Flash; ++i) image.Byte(i, static_cast<uint8_t>(random()));
}

class UsbDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { instrument::UseFakeClockForTesting(kFakeEpochNanos, 1000); }

  void TearDown() override {
    for (int handle : open_) zrCloseDevice(handle);
    sim::usb::Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  // A flat calibration image of the version this library reads (2), or of
  // another version.
  static std::vector<uint8_t> CalibrationImage(sim::zr::Model model, int serial, uint32_t version = 2) {
    return CalibrationImage(sim::zr::IsZR90(model), serial, version);
  }
  static std::vector<uint8_t> CalibrationImage(bool zr90, int serial, uint32_t version = 2) {
    sim::zr::CalImageBuilder image = CalibrationBuilder(zr90, serial, version);
    if (zr90) image.Sign();
    return image.Bytes();
  }
  // The same image still open to changes (a ZR90 image is signed last).
  static sim::zr::CalImageBuilder CalibrationBuilder(bool zr90, int serial, uint32_t version = 2) {
    sim::zr::CalImageBuilder image(zr90 ? sim::zr::CalFamily::ZR90 : sim::zr::CalFamily::ZR80);
    image.Flat().Date(sim::zr::kFixtureCalibrationDate).Version(version);
    sim::StoreWord(image.Data(), static_cast<uint32_t>(serial));
    return image;
  }

  static sim::zr::UnitOptions Options(sim::zr::Model model, int serial,
                                      sim::zr::Program program = sim::zr::Program::kBoot) {
    sim::zr::UnitOptions options;
    options.model = model;
    options.serial = serial;
    options.program = program;
    options.calibrationImage = CalibrationImage(model, serial);
    return options;
  }

  static std::shared_ptr<sim::zr::UsbUnit> Plug(sim::zr::Model model, int serial,
                                                sim::zr::Program program = sim::zr::Program::kBoot) {
    return sim::zr::UsbUnit::Plug(Options(model, serial, program));
  }

  // Opens through the export; the handle is closed at tear-down unless the
  // test closes it.
  int Open(int serial) {
    int handle = -1;
    EXPECT_EQ(zrOpenDeviceBySerial(&handle, serial), zrNoError);
    if (handle >= 0) open_.push_back(handle);
    return handle;
  }

  void Forget(int handle) { std::erase(open_, handle); }

  // Runs waits of 65535 clocks on the unit itself until its clock has moved
  // at least `ticks` (4 ns each): unit time passes without host traffic.
  static void AdvanceUnitClock(sim::zr::Instrument& unit, uint64_t ticks) {
    std::vector<uint8_t> packet(2048);
    for (size_t i = 0; i < packet.size(); i += 4) sim::StoreWord(&packet[i], 0x0000FFFF);
    std::vector<uint8_t> out;
    const uint64_t end = unit.Clock() + ticks;
    while (unit.Clock() < end) unit.Execute(packet, out);
  }

 private:
  const instrument_test::ScopedDataFolder dataFolder_;
  std::vector<int> open_;
};

// A ZR80A in its run program, opened through the export before each test.
class OpenZR80ATest : public UsbDeviceTest {
 protected:
  static constexpr int kSerial = 20240101;

  void SetUp() override {
    UsbDeviceTest::SetUp();
    unit_ = Plug(sim::zr::Model::kZR80A, kSerial, sim::zr::Program::kRun);
    handle_ = Open(kSerial);
    ASSERT_GE(handle_, 0);
  }

  uint32_t Reg(uint16_t address) const { return unit_->Analyzer().Register(address); }
  uint64_t Clock() const { return unit_->Analyzer().Clock(); }

  std::shared_ptr<sim::zr::UsbUnit> unit_;
  int handle_ = -1;
};

// The identity and readings an open unit reports through the exports against
// what its simulation was built with. The FPGA temperature is good to one
// count of its raw reading.
inline void ExpectIdentityAndReadings(int handle, ZrDeviceType type, int serial,
                                      const sim::zr::Sensors& sensors) {
  auto reportedType = static_cast<ZrDeviceType>(-1);  // no model
  int reportedSerial = 0;
  ASSERT_EQ(zrGetDeviceInfo(handle, &reportedType, &reportedSerial), zrNoError);
  EXPECT_EQ(reportedType, type);
  EXPECT_EQ(reportedSerial, serial);

  float volts = 0, amps = 0, fpga = 0;
  ASSERT_EQ(zrGetDeviceDiagnostics(handle, &volts, &amps, &fpga), zrNoError);
  EXPECT_NEAR(volts, sensors.supplyVolts, 0.02);
  EXPECT_NEAR(amps, sensors.supplyAmps, 0.01);
  EXPECT_NEAR(fpga, sensors.fpgaCelsius, 0.7);
  ZrDeviceDiagnostics all{};
  ASSERT_EQ(zrGetFullDeviceDiagnostics(handle, &all), zrNoError);
  EXPECT_NEAR(all.rfBoardTemperature, sensors.rfBoardCelsius, 0.25);
}

}  // namespace zr_test
