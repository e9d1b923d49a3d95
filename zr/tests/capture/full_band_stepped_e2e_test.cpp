// The full-band stepped capture through the exports against simulated USB
// units: order, sample count, fill and conversion of every step, the tuning of
// a step, the three admin calls, and the statuses of bad configurations and of
// a failed step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/usb/bus.h"
#include "zr/core/zr_api.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace {

using sim::zr::Model;
using zrdevice_test::UsbDeviceTest;

constexpr int kFullbandSerial = 10007001;
constexpr float kFullScale = 32768.0f;

class FullBand : public UsbDeviceTest {
 protected:
  // Every step k of `iq` came from the unit's capture firstCapture + k, its
  // samples in order; from sample 32766 on each step repeats sample 32765.
  static void ExpectCaptures(const std::vector<float>& iq, int steps, int points, int firstCapture) {
    for (int k = 0; k < steps; ++k) {
      for (int n = 0; n < points; ++n) {
        const size_t at = 2 * (static_cast<size_t>(k) * static_cast<size_t>(points) + static_cast<size_t>(n));
        ASSERT_EQ(iq[at], static_cast<float>(firstCapture + k) / kFullScale) << "step " << k << " sample " << n;
        ASSERT_EQ(iq[at + 1], static_cast<float>(std::min(n, 32765)) / kFullScale) << "step " << k << " sample " << n;
      }
    }
  }
};

TEST_F(FullBand, SweepDeliversEveryStepInOrderAndLeavesTheUnitIdle) {
  Plug(Model::kZR80A, kFullbandSerial);
  const int h = Open(kFullbandSerial);
  ASSERT_EQ(zrSetIQFullBandSamples(h, 5000), zrNoError);
  // 40 steps: 32 in flight, 8 posted again as the first ones finish.
  std::vector<float> iq(2 * 40 * 5000, -9.0f);
  ASSERT_EQ(zrGetIQFullBandSweep(h, iq.data(), 10, 5, 40), zrNoError);
  ExpectCaptures(iq, 40, 5000, 1);

  ZrMode mode = zrModeSweeping;
  ASSERT_EQ(zrGetCurrentMode(h, &mode), zrNoError);
  EXPECT_EQ(mode, zrModeIdle);
  ASSERT_EQ(zrGetIQFullBand(h, iq.data(), 500), zrNoError);
  ExpectCaptures(iq, 1, 5000, 41);
  EXPECT_EQ(iq[2 * 5000], 2.0f / kFullScale);  // step 1 of the sweep, untouched
}

TEST_F(FullBand, FullBlocksRepeatTheLastValidSampleAndTuneTheStep) {
  auto unit = Plug(Model::kZR80A, kFullbandSerial);
  const int h = Open(kFullbandSerial);
  std::vector<float> iq(2 * 32768);
  ASSERT_EQ(zrGetIQFullBand(h, iq.data(), 100), zrNoError);
  ExpectCaptures(iq, 1, 32768, 1);
  // Step 100's LO: (100 + 1) x 39.0625 MHz.
  const sim::zr::DecodedLO lo = unit->Analyzer().TunedLO();
  ASSERT_TRUE(lo.ok) << lo.error;
  EXPECT_NEAR(lo.loHz, 101 * 39.0625e6, 1e3);
}

TEST_F(FullBand, StepIndicesStayWithinTheModelsCalibration) {
  Plug(Model::kZR80A, kFullbandSerial);
  Plug(Model::kZR90B, kFullbandSerial + 1);
  const int zr80 = Open(kFullbandSerial);
  const int zr90 = Open(kFullbandSerial + 1);
  ASSERT_EQ(zrSetIQFullBandSamples(zr80, 2048), zrNoError);
  ASSERT_EQ(zrSetIQFullBandSamples(zr90, 2048), zrNoError);
  std::vector<float> iq(2 * 8 * 2048);
  // The ZR80 image has 525 steps; the exports' grid reaches 564 for both.
  EXPECT_EQ(zrGetIQFullBand(zr80, iq.data(), 525), zrInvalidParameterErr);
  EXPECT_EQ(zrGetIQFullBandSweep(zr80, iq.data(), 520, 1, 8), zrInvalidParameterErr);
  EXPECT_EQ(zrGetIQFullBand(zr80, iq.data(), 524), zrNoError);
  EXPECT_EQ(zrGetIQFullBand(zr90, iq.data(), 564), zrNoError);
  EXPECT_EQ(zrGetIQFullBand(zr90, iq.data(), 565), zrInvalidParameterErr);
  EXPECT_EQ(zrGetIQFullBand(zr90, iq.data(), -1), zrInvalidParameterErr);

  const ZrFullBandStep outside[] = {{3}, {525}};
  const ZrFullBandStep negative[] = {{-1}};
  EXPECT_EQ(zrAdminConfigFullBandStepped(zr80, outside, 2), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminConfigFullBandStepped(zr90, negative, 1), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminConfigFullBandStepped(zr80, outside, 65), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminConfigFullBandStepped(zr80, outside, 0), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminConfigFullBandStepped(zr80, nullptr, 1), zrNullPtrErr);
}

TEST_F(FullBand, AdminCallsConfigureStartAndFinishOneCaptureAtATime) {
  Plug(Model::kZR80B, kFullbandSerial);
  const int h = Open(kFullbandSerial);
  ASSERT_EQ(zrSetIQFullBandSamples(h, 8192), zrNoError);
  std::vector<float> iq(2 * 3 * 8192);
  EXPECT_EQ(zrAdminInitFullBandStepped(h), zrInvalidConfigurationErr);
  EXPECT_EQ(zrAdminFinishFullBandStepped(h, iq.data()), zrInvalidConfigurationErr);

  const ZrFullBandStep steps[] = {{4}, {200}, {17}};
  ASSERT_EQ(zrAdminConfigFullBandStepped(h, steps, 3), zrNoError);
  EXPECT_EQ(zrAdminConfigFullBandStepped(h, steps, 3), zrInvalidConfigurationErr);
  EXPECT_EQ(zrAdminFinishFullBandStepped(h, iq.data()), zrMeasErr);
  ASSERT_EQ(zrAdminInitFullBandStepped(h), zrNoError);
  EXPECT_EQ(zrAdminInitFullBandStepped(h), zrMeasErr);
  EXPECT_EQ(zrAdminFinishFullBandStepped(h, nullptr), zrNullPtrErr);
  ASSERT_EQ(zrAdminFinishFullBandStepped(h, iq.data()), zrNoError);
  ExpectCaptures(iq, 3, 8192, 1);

  // The same capture again, then the I/Q getter finds no stream.
  ASSERT_EQ(zrAdminInitFullBandStepped(h), zrNoError);
  ASSERT_EQ(zrAdminFinishFullBandStepped(h, iq.data()), zrNoError);
  ExpectCaptures(iq, 3, 8192, 4);
  int16_t samples[16];
  EXPECT_EQ(zrGetIQ(h, samples, 8, nullptr, 0, nullptr, zrFalse, nullptr, nullptr), zrInvalidConfigurationErr);
  ASSERT_EQ(zrAbort(h), zrNoError);
  EXPECT_EQ(zrAdminInitFullBandStepped(h), zrInvalidConfigurationErr);
}

TEST_F(FullBand, RefusedWhileTheUnitMeasures) {
  Plug(Model::kZR80A, kFullbandSerial);
  const int h = Open(kFullbandSerial);
  ASSERT_EQ(zrSetSweepCenterSpan(h, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrConfigure(h, zrModeSweeping), zrNoError);
  std::vector<float> iq(2 * 32768);
  EXPECT_EQ(zrGetIQFullBand(h, iq.data(), 10), zrInvalidConfigurationErr);
  const ZrFullBandStep step{10};
  EXPECT_EQ(zrAdminConfigFullBandStepped(h, &step, 1), zrInvalidConfigurationErr);
}

TEST_F(FullBand, AFailedStepGivesTheTransportStatusAndNoSamples) {
  auto unit = Plug(Model::kZR80A, kFullbandSerial);
  const int h = Open(kFullbandSerial);
  ASSERT_EQ(zrSetIQFullBandSamples(h, 2048), zrNoError);
  std::vector<float> iq(2 * 4 * 8192, -9.0f);
  // The unit's bus fails the first data transfer of the capture.
  sim::usb::Bus::InjectFault(*unit, sim::zr::kDataEndpoint, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  EXPECT_EQ(zrGetIQFullBandSweep(h, iq.data(), 100, 1, 4), zrConnectionLostErr);
  EXPECT_TRUE(std::all_of(iq.begin(), iq.end(), [](float v) { return v == -9.0f; }));
}

}  // namespace
