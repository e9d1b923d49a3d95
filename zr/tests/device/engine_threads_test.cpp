// The device while its engines' threads run against a simulated ZR80A (or
// ZR90B): callers query what the engine threads update from every aux block,
// calls that would talk to the unit stay off the transport the engine uses,
// and a device destroyed with an engine still running stops it before its
// transport goes. Run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "zr/core/device/zr_device.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::Model;
using sim::zr::Program;

constexpr int kThreadsSerial = 20240401;
constexpr int kSamples = 4096;

class EngineThreadsTest : public UsbDeviceTest {
 protected:
  void SetUp() override {
    UsbDeviceTest::SetUp();
    unit_ = Plug(Model::kZR80A, kThreadsSerial, Program::kRun);
  }
  std::shared_ptr<sim::zr::UsbUnit> unit_;
};

TEST_F(EngineThreadsTest, CallersReadWhatTheStreamingThreadUpdates) {
  const int handle = Open(kThreadsSerial);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(zrConfigure(handle, zrModeIQStreaming), zrNoError);
  std::vector<float> iq(2 * kSamples);
  for (int i = 0; i < 50; ++i) {
    ASSERT_GE(zrGetIQ(handle, iq.data(), kSamples, nullptr, 0, nullptr, zrFalse, nullptr, nullptr), zrNoError);
    ZrGPSState gps = zrGPSStateDisciplined;
    EXPECT_EQ(zrGetGPSState(handle, &gps), zrNoError);
    EXPECT_EQ(gps, zrGPSStateNotPresent);
    ZrDeviceDiagnostics diagnostics{};
    EXPECT_EQ(zrGetFullDeviceDiagnostics(handle, &diagnostics), zrNoError);
    int revision = 0;
    EXPECT_EQ(zrGetFirmwareVersion(handle, nullptr, nullptr, &revision), zrNoError);
    EXPECT_EQ(revision, 20);
    uint8_t inputs = 0xFF;
    EXPECT_EQ(zrReadGPIOImm(handle, &inputs), zrNoError);
  }
  EXPECT_EQ(zrCloseDevice(handle), zrNoError);
  Forget(handle);
}

TEST_F(EngineThreadsTest, QueuedSweepsKeepCallersOffTheTransport) {
  const int handle = Open(kThreadsSerial);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(zrSetSweepCenterSpan(handle, 2e9, 40e6), zrNoError);
  ASSERT_EQ(zrConfigure(handle, zrModeSweeping), zrNoError);
  int size = 0;
  ASSERT_EQ(zrGetSweepParameters(handle, nullptr, nullptr, nullptr, nullptr, &size), zrNoError);
  std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
  for (int round = 0; round < 5; ++round) {
    for (int position = 0; position < 4; ++position) ASSERT_EQ(zrStartSweep(handle, position), zrNoError);
    // Busy: refused, or answered from the cached aux values.
    EXPECT_EQ(zrWriteGPIOImm(handle, 1), zrInvalidConfigurationErr);
    EXPECT_EQ(zrSetPowerState(handle, zrPowerStateStandby), zrInvalidConfigurationErr);
    instrument::AdvanceFakeClockForTesting(2000);
    ZrDeviceDiagnostics diagnostics{};
    EXPECT_EQ(zrGetFullDeviceDiagnostics(handle, &diagnostics), zrNoError);
    for (int position = 0; position < 4; ++position) {
      EXPECT_GE(zrFinishSweep(handle, position, min.data(), max.data(), nullptr), zrNoError);
    }
  }
}

// The ZR90 front-end hooks send on the caller's thread: while the I/Q stream
// runs they would drive the transfers that its thread drives.
TEST_F(EngineThreadsTest, FrontEndHooksWaitForTheStreamToStop) {
  constexpr int kZR90Serial = 20240402;
  Plug(Model::kZR90B, kZR90Serial, Program::kRun);
  const int handle = Open(kZR90Serial);
  ASSERT_GE(handle, 0);
  struct Hook {
    const char* name;
    std::function<ZrStatus()> call;
  };
  uint8_t a = 0, b = 0, c = 0;
  const Hook hooks[] = {
      {"LO for calibration", [&] { return zrAdmin90SetLOForCal(handle, 10); }},
      {"gain calibration LO", [&] { return zrAdmin90SetGainCalLOStep(handle, 10); }},
      {"LO gate bias", [&] { return zrAdmin90SetLOGateBias(handle, -1.5f, -1.5f); }},
      {"VVA", [&] { return zrAdmin90SetVVA(handle, 20.0f); }},
      {"LO readback", [&] { return zrAdmin90ReadbackLO(handle, &a, &b, &c); }},
      {"LO current flag", [&] { return zrAdmin90ReadLOCurrentFlag(handle, &a); }},
  };

  ASSERT_EQ(zrConfigure(handle, zrModeIQStreaming), zrNoError);
  std::vector<float> iq(2 * kSamples);
  for (const Hook& hook : hooks) {
    ASSERT_GE(zrGetIQ(handle, iq.data(), kSamples, nullptr, 0, nullptr, zrFalse, nullptr, nullptr), zrNoError);
    EXPECT_EQ(hook.call(), zrInvalidConfigurationErr) << hook.name;
  }
  ASSERT_GE(zrGetIQ(handle, iq.data(), kSamples, nullptr, 0, nullptr, zrFalse, nullptr, nullptr), zrNoError)
      << "the stream is undisturbed";

  ASSERT_EQ(zrAbort(handle), zrNoError);
  for (const Hook& hook : hooks) EXPECT_EQ(hook.call(), zrNoError) << hook.name << ", idle";
}

TEST_F(EngineThreadsTest, ADeviceDestroyedWithoutClosingStopsItsEngineFirst) {
  for (ZrMode mode : {zrModeSweeping, zrModeIQStreaming}) {
    std::unique_ptr<Device> device;
    ASSERT_EQ(Device::OpenUSB(kThreadsSerial, device), zrNoError);
    // A narrow span keeps the two queued sweeps short in sanitizer builds.
    ASSERT_EQ(device->SetSweepCenterSpan(2e9, 40e6), zrNoError);
    ASSERT_EQ(device->Configure(mode), zrNoError);
    if (mode == zrModeSweeping) {
      ASSERT_EQ(device->StartSweep(0), zrNoError);
      ASSERT_EQ(device->StartSweep(1), zrNoError);
    }
    device.reset();  // engine threads joined, then the transport closed
  }
}

}  // namespace

}  // namespace zr_test
