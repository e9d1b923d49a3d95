// The networked models (ZR80C, ZR90C) through the exports against simulated
// units on loopback UDP: open, identity, diagnostics, GPS state, the link
// speed test and fragmentation, close, and the network preset.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "sim/zr/udp_unit.h"
#include "zr/core/shared/system_time.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zrdevice_test {
namespace {

using sim::zr::NetworkModel;

constexpr int kSerial = 20240301;
constexpr const char* kHostIP = "127.0.0.1";
constexpr const char* kUnitIP = "127.0.0.2";

struct NetworkCase {
  NetworkModel model;
  ZrDeviceType type;
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << static_cast<int>(c.type); }

class NetworkDeviceTest : public UsbDeviceTest, public ::testing::WithParamInterface<NetworkCase> {
 protected:
  void SetUp() override {
    UsbDeviceTest::SetUp();
    sim::zr::UdpUnitOptions options;
    options.model = GetParam().model;
    options.serial = kSerial;
    options.address = kUnitIP;
    options.listenForServicePackets = true;
    options.calibrationImage = CalibrationImage(GetParam().model == NetworkModel::kZR90C, kSerial);
    options.sensors = {.rfBoardCelsius = 38.0, .fpgaCelsius = 61.0, .supplyVolts = 12.2, .supplyAmps = 2.5};
    unit_.emplace(options);
  }
  void TearDown() override {
    if (handle_ >= 0) zrCloseDevice(handle_);
    unit_.reset();
    UsbDeviceTest::TearDown();
  }

  void OpenUnit() {
    ASSERT_EQ(zrOpenNetworkedDevice(&handle_, kHostIP, kUnitIP, unit_->Port()), zrNoError);
    ASSERT_GE(handle_, 0);
  }

  std::optional<sim::zr::UdpUnit> unit_;
  int handle_ = -1;
};

TEST_P(NetworkDeviceTest, OpensQueriesAndCloses) {
  OpenUnit();
  ZrDeviceType type = zrDeviceTypeZR80A;
  int serial = 0;
  ASSERT_EQ(zrGetDeviceInfo(handle_, &type, &serial), zrNoError);
  EXPECT_EQ(type, GetParam().type);
  EXPECT_EQ(serial, kSerial);

  float volts = 0, amps = 0, fpga = 0;
  ASSERT_EQ(zrGetDeviceDiagnostics(handle_, &volts, &amps, &fpga), zrNoError);
  EXPECT_NEAR(volts, 12.2, 0.02);
  EXPECT_NEAR(amps, 2.5, 0.01);
  EXPECT_NEAR(fpga, 61.0, 0.7);
  ZrDeviceDiagnostics all{};
  ASSERT_EQ(zrGetFullDeviceDiagnostics(handle_, &all), zrNoError);
  EXPECT_NEAR(all.rfBoardTemperature, 38.0, 0.25);
  EXPECT_EQ(zrGetSFPDiagnostics(handle_, nullptr, nullptr, nullptr, nullptr), zrNoError)
      << "the networked models have an SFP port";

  sim::zr::GpsScene scene;
  scene.present = true;
  unit_->Analyzer().SetGps(scene);
  AdvanceUnitClock(unit_->Analyzer(), 250000000);
  ZrGPSState state = zrGPSStateNotPresent;
  ASSERT_EQ(zrGetGPSState(handle_, &state), zrNoError);
  EXPECT_EQ(state, zrGPSStateLocked);
  double latitude = 0.0;
  ASSERT_EQ(zrGetGPSInfo(handle_, zrTrue, nullptr, nullptr, &latitude, nullptr, nullptr, nullptr, nullptr),
            zrNoError);
  EXPECT_NEAR(latitude, scene.latitudeDeg, 1e-4);

  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  EXPECT_EQ(zrGetDeviceInfo(handle_, &type, &serial), zrInvalidDeviceErr);
  handle_ = -1;
}

TEST_P(NetworkDeviceTest, SpeedTestEndsWithEveryTransferFinished) {
  OpenUnit();
  UseRealClockForTesting();  // the test runs for a span of wall-clock time
  double bytesPerSecond = 0.0;
  const ZrStatus status = zrNetworkedSpeedTest(handle_, 0.05, &bytesPerSecond);
  // The simulated unit answers the 32 MiB asked for at once as fast as
  // loopback carries it, more than this host's receive buffer may hold: a
  // datagram lost there fails the test, and must not leave a transfer behind.
  ASSERT_TRUE(status == zrNoError || status == zrConnectionLostErr) << status;
  if (status == zrNoError) {
    EXPECT_GT(bytesPerSecond, 0.0);
  }
  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  handle_ = -1;
}

TEST_P(NetworkDeviceTest, PresetEmptiesTheSlotAndResetsTheUnit) {
  OpenUnit();
  const uint64_t before = GetSystemTicks();
  EXPECT_EQ(zrPreset(handle_), zrNoError);
  EXPECT_GE(GetSystemTicks() - before, 15000u) << "15 s for the unit to come back";
  EXPECT_EQ(zrAbort(handle_), zrInvalidDeviceErr);
  handle_ = -1;
  // The unit's thread takes the reset packet in its own time.
  for (int i = 0; i < 2000 && unit_->Restarts() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(unit_->Restarts(), 1);
}

INSTANTIATE_TEST_SUITE_P(NetworkModels, NetworkDeviceTest,
                         ::testing::Values(NetworkCase{NetworkModel::kZR80C, zrDeviceTypeZR80C},
                                           NetworkCase{NetworkModel::kZR90C, zrDeviceTypeZR90C}));

}  // namespace
}  // namespace zrdevice_test
