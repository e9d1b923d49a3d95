// The narrowest RBW the configure call takes gives a sweep with every
// window, at every centre (the lowest LO step, below 19.5 MHz, carries a
// flatness correction as long as its transform) and over a span of 0: a
// window too long for it has its RBW raised (status 1), the VBW with it.
// A case a process: each transform of 2^23 points takes seconds, which is
// why these run outside the ThreadSanitizer tree (one engine, no race of
// their own that the other sweep tests do not take).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "zr/core/zr_api.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

namespace {

constexpr double kMinRbw = 12.5;  // the narrowest the configure call takes

struct NarrowestRbwCase {
  const char* name;
  ZrWindowType window;
  double center, span;
  ZrStatus configured;
  double rbw;  // the sweep's
};

void PrintTo(const NarrowestRbwCase& c, std::ostream* os) { *os << c.name; }

class NarrowestRbwSweep : public OpenZR80ATest, public ::testing::WithParamInterface<NarrowestRbwCase> {};

TEST_P(NarrowestRbwSweep, ConfiguresAndSweeps) {
  const NarrowestRbwCase& c = GetParam();
  ASSERT_EQ(zrSetSweepSpeed(handle_, zrSweepSpeedNormal), zrNoError);
  ASSERT_EQ(zrSetSweepWindow(handle_, c.window), zrNoError);
  ASSERT_EQ(zrSetSweepCenterSpan(handle_, c.center, c.span), zrNoError);
  ASSERT_EQ(zrSetSweepCoupling(handle_, kMinRbw, kMinRbw, 0.001), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), c.configured);
  double rbw = 0.0, vbw = 0.0, start = 0.0, binSize = 0.0;
  int points = 0;
  ASSERT_EQ(zrGetSweepParameters(handle_, &rbw, &vbw, &start, &binSize, &points), zrNoError);
  EXPECT_NEAR(rbw, c.rbw, 0.01);
  EXPECT_DOUBLE_EQ(vbw, rbw);
  ASSERT_GE(points, 1);
  std::vector<float> max(static_cast<size_t>(points), std::nanf(""));
  EXPECT_EQ(zrGetSweep(handle_, nullptr, max.data(), nullptr), zrNoError);
  EXPECT_TRUE(std::all_of(max.begin(), max.end(), [](float v) { return std::isfinite(v); }));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NarrowestRbwSweep,
    ::testing::Values(NarrowestRbwCase{"FlatTopAt9kHz", zrWindowFlatTop, 9e3, 0.0, zrSettingClamped, 22.47},
                      NarrowestRbwCase{"FlatTopAt15MHzOver1kHz", zrWindowFlatTop, 15e6, 1e3, zrSettingClamped, 22.47},
                      NarrowestRbwCase{"FlatTopAt1GHz", zrWindowFlatTop, 1e9, 0.0, zrSettingClamped, 22.47},
                      NarrowestRbwCase{"GaussianAt1MHz", zrWindowGaussian6dB, 1e6, 0.0, zrSettingClamped, 15.80},
                      NarrowestRbwCase{"NuttallAt100kHz", zrWindowNuttall, 100e3, 0.0, zrNoError, 12.5}),
    [](const ::testing::TestParamInfo<NarrowestRbwCase>& info) { return info.param.name; });

}  // namespace

}  // namespace zr_test
