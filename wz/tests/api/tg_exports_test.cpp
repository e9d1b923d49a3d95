// The tracking-generator exports with a simulated WZ50 and, where a test
// attaches one, a simulated accessory on the FTDI bus: what reaches the
// accessory, what comes back, and what the tracking-generator sweep keeps
// for itself while it runs.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "wz/tests/accessory/tg_fixture.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

// Each test starts with an open WZ50C as device 0 and an accessory bench that is still empty. The
// bench is optional so that SetUp and TearDown decide when it exists: it is made before the device
// opens and destroyed after the device closes.
class TgExports : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    bench_.emplace();
    Plug(Model::kWZ50C2, 10000001);
    int32_t device = -1;
    ASSERT_EQ(wzOpenDevice(&device), wzNoError);
    // The tests pass a literal 0 as the device number, so any other number stops them here.
    ASSERT_EQ(device, 0);
  }
  void TearDown() override {
    UnitTest::TearDown();  // closes the device and with it the accessory's link
    bench_.reset();
  }

  // A calibrated narrow-model accessory: 10 Hz .. 4.4 GHz.
  sim::tg::Accessory AttachAccessory() {
    sim::tg::AccessorySetup setup;
    setup.calibration = wz_test::NarrowImage();
    return sim::tg::AttachAccessory(setup);
  }

  std::optional<wz_test::AccessoryBench> bench_;
};

TEST_F(TgExports, WithoutAnAccessoryEveryCallSaysSo) {
  // Starts true so that the false below must have been written by the call. Asking is no error
  // without an accessory, unlike using one.
  bool attached = true;
  double hz = 0.0;
  double dBm = 0.0;
  EXPECT_EQ(wzAttachTg(0), wzTrackingGeneratorNotFound);
  EXPECT_EQ(wzIsTgAttached(0, &attached), wzNoError);
  EXPECT_FALSE(attached);
  EXPECT_EQ(wzSetTg(0, 1e9, -20.0), wzTrackingGeneratorNotFound);
  EXPECT_EQ(wzGetTgFreqAmpl(0, &hz, &dBm), wzTrackingGeneratorNotFound);
  EXPECT_EQ(wzSetTgReference(0, 0), wzTrackingGeneratorNotFound);
  EXPECT_EQ(wzIsTgAttached(0, nullptr), wzNullPtrErr);
  // No device 3 is open, and that is reported ahead of the missing accessory.
  EXPECT_EQ(wzAttachTg(3), wzDeviceNotOpenErr);
}

TEST_F(TgExports, AnAttachedAccessoryIsTunedAndLevelledWithinItsRange) {
  const sim::tg::Accessory accessory = AttachAccessory();
  ASSERT_EQ(wzAttachTg(0), wzNoError);
  bool attached = false;
  EXPECT_EQ(wzIsTgAttached(0, &attached), wzNoError);
  EXPECT_TRUE(attached);
  // Drops what attaching sent, so that the first frame kept belongs to the first wzSetTg below.
  accessory.model->ClearFrames();

  struct Case {
    double hz, dBm;
    wzStatus status;
    double setHz, setDBm;
  };
  // Frequency and level are clamped separately: 20 GHz at 0 dBm becomes 4.4 GHz at -10 dBm, and 1
  // Hz at -50 dBm becomes 10 Hz at -30 dBm. Either gives wzAdjustedParameter.
  const Case cases[] = {
      {100e6, -20.0, wzNoError, 100e6, -20.0},
      {20e9, 0.0, wzAdjustedParameter, 4.4e9, -10.0},
      {1.0, -50.0, wzAdjustedParameter, 10.0, -30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(wzSetTg(0, c.hz, c.dBm), c.status);
    double hz = 0.0;
    double dBm = 0.0;
    EXPECT_EQ(wzGetTgFreqAmpl(0, &hz, &dBm), wzNoError);
    EXPECT_EQ(hz, c.setHz);
    EXPECT_EQ(dBm, c.setDBm);
  }
  // The front frame is the first case: 100e6 / 10 = 10000000, sent after the 'F' with the lowest
  // byte first.
  const std::vector<sim::tg::Frame> frames = accessory.model->Frames();
  ASSERT_FALSE(frames.empty());
  // 100 MHz in tens of hertz: 0x00989680.
  EXPECT_EQ(frames.front().bytes, (std::vector<uint8_t>{'F', 0x80, 0x96, 0x98, 0x00}));

  // NaN compares false with both limits, so clamping could not catch it. It is refused as a
  // parameter instead.
  EXPECT_EQ(wzSetTg(0, NAN, -20.0), wzInvalidParameterErr);
  EXPECT_EQ(wzSetTgReference(0, 1), wzNoError);
  EXPECT_EQ(wzSetTgReference(0, 2), wzNotSupportedErr) << "the narrow model takes no reference";
}

TEST_F(TgExports, TheRunningTrackingGeneratorSweepOwnsTheAccessory) {
  AttachAccessory();
  ASSERT_EQ(wzAttachTg(0), wzNoError);
  EXPECT_EQ(wzStoreTgThru(0, 1), wzDeviceNotConfiguredErr) << "no sweep to store it";

  // Sets only the mode, with no sweep running, which is enough for the exports to refuse direct
  // control.
  DeviceOf(0).SetModeForTesting(kModeTgSweep);
  double hz = 0.0;
  EXPECT_EQ(wzSetTg(0, 1e9, -20.0), wzDeviceNotConfiguredErr);
  EXPECT_EQ(wzGetTgFreqAmpl(0, &hz, nullptr), wzDeviceNotConfiguredErr);
  EXPECT_EQ(wzSetTgReference(0, 0), wzDeviceNotConfiguredErr);

  EXPECT_EQ(wzStoreTgThru(0, 2), wzInvalidParameterErr) << "no first thru stored yet";
  // This only requests the first thru; the state moves to requested, and a refused value such as 3
  // must leave it there.
  EXPECT_EQ(wzStoreTgThru(0, 1), wzNoError);
  EXPECT_EQ(DeviceOf(0).TgCalState(), kTgCalFirstThruRequested);
  EXPECT_EQ(wzStoreTgThru(0, 3), wzInvalidParameterErr);
  EXPECT_EQ(DeviceOf(0).TgCalState(), kTgCalFirstThruRequested);
  // Back to idle, so that the close in TearDown does not meet a sweep mode with no sweep behind
  // it.
  DeviceOf(0).SetModeForTesting(kModeIdle);
}

}  // namespace
}  // namespace wz_test
