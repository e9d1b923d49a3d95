// The yqAdmin exports against the simulated YQ70: their checks and order, the
// calibration facts they report, the coarse tune value reaching the unit with
// the image's tuning offset (also after a manual load), and the full-band
// capture refused by the configuration with the device left as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "sim/usb/bus.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

// The same offset goes into all seven slots, so the DAC value a test expects does not depend on
// which slot the device picks. Without a date the image is still signed, yet the device reports it
// as having no corrections.
Image ImageWith(int32_t tempRange, int16_t tuneOffset, bool calibrated = true) {
  sim::yq::CalImageBuilder builder;
  builder.Flat().TempRangeCode(tempRange);
  if (calibrated) builder.Date(kCalDate);
  for (int slot = 0; slot < 7; ++slot) builder.FreqTuneOffset(slot, tuneOffset);
  return builder.Sign().Bytes();
}

class AdminTest : public DeviceTest {};

// Each export must reject a bad handle before it looks at a pointer, and a null pointer before it
// looks at a value.
TEST_F(AdminTest, HandleThenPointerThenValue) {
  const int handle = OpenUnit();
  ASSERT_GE(handle, 0);
  bool flag = false;
  YqTempRange range{};
  uint16_t tune = 0;
  float out[2] = {};
  YQ70CalData* const noImage = nullptr;
  // The null image rides along with the bad handles: if the pointer were checked first, that call
  // would answer yqNullPtrErr instead of yqInvalidDeviceErr.
  const std::vector<std::function<YqStatus(int)>> calls = {
      [&](int h) { return yqAdminGetTempRange(h, &range); },
      [&](int h) { return yqAdminHasDithering(h, flag); },
      [&](int h) { return yqAdminSetCorrectionMode(h, yqCorrectionModeSensor); },
      [&](int h) { return yqAdminSetCorrectionIndex(h, 0); },
      [&](int h) { return yqAdminManualLoadCorrections(h, noImage); },
      [&](int h) { return yqAdminDeviceHasCorrections(h, &flag); },
      [&](int h) { return yqAdminGetCoarseTuneVal(h, &tune); },
      [&](int h) { return yqAdminSetCoarseTuneVal(h, 0x8000); },
      [&](int h) { return yqAdminGetFullBandIQ(h, 1e9, out); },
  };
  // The bad handles are a negative one, a fixed 9 and the one right after the only open handle.
  for (size_t i = 0; i < calls.size(); ++i) {
    for (const int bad : {-1, 9, handle + 1}) EXPECT_EQ(calls[i](bad), yqInvalidDeviceErr) << i << ", " << bad;
  }
  EXPECT_EQ(yqAdminGetTempRange(handle, nullptr), yqNullPtrErr);
  EXPECT_EQ(yqAdminManualLoadCorrections(handle, nullptr), yqNullPtrErr);
  EXPECT_EQ(yqAdminDeviceHasCorrections(handle, nullptr), yqNullPtrErr);
  EXPECT_EQ(yqAdminGetCoarseTuneVal(handle, nullptr), yqNullPtrErr);
  // NaN and null together must give the pointer's error, which pins the order of the two checks.
  // Infinity with a real buffer then gets as far as the value check.
  EXPECT_EQ(yqAdminGetFullBandIQ(handle, std::numeric_limits<double>::quiet_NaN(), nullptr), yqNullPtrErr);
  EXPECT_EQ(yqAdminGetFullBandIQ(handle, std::numeric_limits<double>::infinity(), out), yqInvalidParameterErr);
  EXPECT_EQ(yqAdminSetCorrectionMode(handle, static_cast<YqCorrectionMode>(2)), yqInvalidParameterErr);
  EXPECT_EQ(yqAdminSetCorrectionMode(handle, yqCorrectionModeFixedIndex), yqNoError);
  // An index out of range is accepted with a clamping status, while an unknown mode above is an
  // error. Index 6, the last slot ImageWith fills, passes unchanged.
  EXPECT_EQ(yqAdminSetCorrectionIndex(handle, 9), yqSettingClamped);
  EXPECT_EQ(yqAdminSetCorrectionIndex(handle, -1), yqSettingClamped);
  EXPECT_EQ(yqAdminSetCorrectionIndex(handle, 6), yqNoError);
}

TEST_F(AdminTest, CalibrationFactsAndTheCoarseTuneWithItsOffset) {
  // An image without a calibration is not loaded: the device corrects with
  // the neutral one, whose range is not set and whose offset is 0.
  struct Case {
    int32_t tempRange;
    int16_t offset;
    bool calibrated;
    YqTempRange range;
    // The offset expected on top of the DAC value. It differs from `offset` where the image is not
    // loaded: -7 is stored but 0 applied.
    int applied;
  };
  const Case cases[] = {{2, 100, true, yqTempRange2, 100},
                        {0, -7, false, yqTempRangeNotSet, 0},
                        {5, -7, true, yqTempRangeUnknown, -7}};
  for (const Case& c : cases) {
    const int handle = OpenUnit(ImageWith(c.tempRange, c.offset, c.calibrated));
    ASSERT_GE(handle, 0);
    YqTempRange range{};
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // test.
    bool calibrated = !c.calibrated;
    EXPECT_EQ(yqAdminGetTempRange(handle, &range), yqNoError);
    EXPECT_EQ(range, c.range);
    EXPECT_EQ(yqAdminDeviceHasCorrections(handle, &calibrated), yqNoError);
    EXPECT_EQ(calibrated, c.calibrated);
    EXPECT_EQ(yqAdminSetCoarseTuneVal(handle, 0x1234), yqNoError);
    // The unit receives the sum in 16 bits: 0x1234 with offset 100 arrives as 0x1298, with -7 as
    // 0x122D.
    EXPECT_EQ(Analyzer().Commands().timebaseDac, static_cast<uint16_t>(0x1234 + c.applied)) << c.offset;
    uint16_t tune = 0;
    EXPECT_EQ(yqAdminGetCoarseTuneVal(handle, &tune), yqNoError);
    // Reading back gives the value the client set, without the offset, so a client can write it
    // again without adding the offset twice.
    EXPECT_EQ(tune, 0x1234);
    yqCloseDevice(handle);
    // The next case needs a unit with its own image, so this one leaves the bus first.
    sim::usb::Bus::Unplug(*unit_);
  }

  // A manual load replaces the offsets the DAC value carries.
  const int handle = OpenUnit(ImageWith(0, 0));
  ASSERT_GE(handle, 0);
  // The unit was opened with offset 0, so the 300 seen in the DAC value can only come from the
  // manual load.
  const Image loaded = ImageWith(1, 300);
  EXPECT_EQ(yqAdminManualLoadCorrections(handle, reinterpret_cast<const YQ70CalData*>(loaded.data())), yqNoError);
  EXPECT_EQ(yqAdminSetCoarseTuneVal(handle, 0x1000), yqNoError);
  EXPECT_EQ(Analyzer().Commands().timebaseDac, 0x1000 + 300);
}

TEST_F(AdminTest, DitheringFollowsTheAuxBlocks) {
  const int handle = OpenUnit();
  ASSERT_GE(handle, 0);
  ASSERT_EQ(yqConfigure(handle, yqModeSweeping), yqNoError);
  for (const bool dithering : {false, true}) {
    Analyzer().SetFaults({.noDithering = !dithering});
    // The flag is taken from the data a sweep brings, so a sweep has to be fetched after each
    // change of the fault and before the flag is asked for.
    ASSERT_GE(yqGetSweep(handle, nullptr, nullptr, nullptr), yqNoError);
    bool reported = !dithering;
    EXPECT_EQ(yqAdminHasDithering(handle, reported), yqNoError);
    EXPECT_EQ(reported, dithering);
  }
}

TEST_F(AdminTest, FullBandCaptureIsRefusedAndLeavesTheDeviceAsItWas) {
  const int handle = OpenUnit();
  ASSERT_GE(handle, 0);
  // Filled with 5 so that the last loop can tell whether either refused capture wrote to the
  // buffer.
  std::vector<float> out(2 * 8192, 5.0f);
  EXPECT_EQ(yqAdminGetFullBandIQ(handle, 1e9, out.data()), yqInvalidConfigurationErr);
  YqMode mode = yqModeSweeping;
  EXPECT_EQ(yqGetCurrentMode(handle, &mode), yqNoError);
  EXPECT_EQ(mode, yqModeIdle);

  // The second round starts from a running sweep: the refusal must neither drop the device to idle
  // nor stop its engine.
  ASSERT_EQ(yqConfigure(handle, yqModeSweeping), yqNoError);
  EXPECT_EQ(yqAdminGetFullBandIQ(handle, 2e9, out.data()), yqInvalidConfigurationErr);
  EXPECT_EQ(yqGetCurrentMode(handle, &mode), yqNoError);
  EXPECT_EQ(mode, yqModeSweeping);
  EXPECT_EQ(yqGetSweep(handle, nullptr, nullptr, nullptr), yqNoError) << "the sweep engine still runs";
  for (float v : out) ASSERT_EQ(v, 5.0f);
}

}  // namespace
}  // namespace yq_test
