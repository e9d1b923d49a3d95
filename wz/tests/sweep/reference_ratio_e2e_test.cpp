// Sweeps of units whose reference oscillator is off its nominal frequency,
// by as much as the library accepts: every LO, the ADC clock and so every
// bin move with it. Whatever the ratio, a sweep holds the points its plan
// promises, they reach from the start to the stop of the span, and the tone
// sits at its frequency and level: on narrow spans (a single LO step at a
// 20 MHz grid point, where a few ppm decide between one step and two), on
// wide spans, with noise reject, on the WZ50A's host-decimated sweep, in the
// WZ50C's directly sampled band, and with the ratio read from the unit's
// calibration image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "wz/tests/sweep/tone_sweep_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

constexpr double kMinRatio = 0.999;
constexpr double kMaxRatio = 1.001;

struct RatioSweepCase {
  double center;
  double span;
  double tone;
  double rbw = 300e3;
  bool rejection = false;
};

class WzReferenceRatio : public ToneSweepTest {
 protected:
  // The unit's reference runs at `ratio`, and the library is told so.
  static void SetRatio(sim::wz::UsbUnit& unit, double ratio) {
    unit.SetReferenceRatio(ratio);
    ASSERT_EQ(wzAdminSetTimebaseCorrection(0, ratio), wzNoError);
  }

  // One sweep of `c`: its points cover the span, hold the promised count,
  // and show the tone at its frequency and level.
  static void SweepAndCheck(Model model, const RatioSweepCase& c) {
    Configure(c.center, c.span, c.rejection, c.rbw);
    ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
    uint32_t length = 0;
    double binSize = 0.0;
    double first = 0.0;
    ASSERT_EQ(wzQueryTraceInfo(0, &length, &binSize, &first), wzNoError);
    // The span's points; the WZ50C/50D plans add one at each end where
    // their steps hold it.
    const long promised = std::lround(c.span / binSize);
    EXPECT_GE(static_cast<long>(length), promised);
    EXPECT_LE(static_cast<long>(length), promised + (model == Model::kWZ50A ? 0 : 2));
    // From the start to the stop, each point's bin reaching half a bin
    // either side of it, give or take the rounding of the first one.
    EXPECT_LE(first, c.center - c.span / 2 + binSize);
    EXPECT_GE(first + static_cast<double>(length) * binSize, c.center + c.span / 2 - binSize);
    std::vector<double> max(length);
    ASSERT_EQ(wzFetchTrace(0, length, nullptr, max.data()), wzNoError);
    ASSERT_FALSE(max.empty());
    const auto peak = std::max_element(max.begin(), max.end());
    EXPECT_NEAR(static_cast<double>(peak - max.begin()), (c.tone - first) / binSize, 1.0);
    EXPECT_NEAR(*peak, ExpectedLevel(), 0.3);
  }
};

TEST_F(WzReferenceRatio, NarrowSpansCoverTheirPointsAtEveryAcceptedRatio) {
  // Both centres lie on the 20 MHz LO grid, and the tones off any bin.
  const RatioSweepCase cases[] = {{1000e6, 20e6, 1003.13e6}, {3000e6, 20e6, 2994.37e6}};
  for (Model model : {Model::kWZ50A, Model::kWZ50C2}) {
    SCOPED_TRACE(static_cast<int>(model));
    sim::usb::Bus::UnplugAll();
    const auto unit = OpenWithTones(model, {cases[0].tone, cases[1].tone});
    for (double ratio : {kMinRatio, 0.9995, 1.0, 1.0001, 1.0005, kMaxRatio}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio);
      SetRatio(*unit, ratio);
      for (const RatioSweepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.center);
        SweepAndCheck(model, c);
      }
    }
    wzCloseDevice(0);
  }
}

// The other plans at the extreme ratios and at none: spans of several LO
// steps, a span whose stop lies off the 20 MHz grid (past the step that
// holds its start), noise reject, the WZ50A's one-LO sweep that decimates
// on the host, and the WZ50C's band zero, which the ADC samples directly.
TEST_F(WzReferenceRatio, WideOffGridNoiseRejectAndHostDecimatedSweepsCoverTheirSpans) {
  struct ModelCases {
    Model model;
    std::vector<RatioSweepCase> cases;
  };
  const std::vector<RatioSweepCase> everyModel = {{2500e6, 100e6, 2537.31e6},
                                                  {1205e6, 50e6, 1223.77e6},
                                                  {1505e6, 20e6, 1507.31e6},
                                                  {1500e6, 20e6, 1507.31e6, 300e3, true}};
  std::vector<RatioSweepCase> wz50a = everyModel;
  wz50a.push_back({700.1234e6, 200e3, 700.1557e6, 1e3});
  wz50a.push_back({700.1234e6, 200e3, 700.1557e6, 1e3, true});
  std::vector<RatioSweepCase> wz50c = everyModel;
  wz50c.push_back({8e6, 12e6, 5.13e6});  // band zero, sampled directly
  const ModelCases models[] = {{Model::kWZ50A, wz50a}, {Model::kWZ50C2, wz50c}};
  for (const ModelCases& m : models) {
    SCOPED_TRACE(static_cast<int>(m.model));
    sim::usb::Bus::UnplugAll();
    std::vector<double> tones;
    for (const RatioSweepCase& c : m.cases) {
      if (std::find(tones.begin(), tones.end(), c.tone) == tones.end()) tones.push_back(c.tone);
    }
    const auto unit = OpenWithTones(m.model, tones);
    for (double ratio : {kMinRatio, 1.0, kMaxRatio}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio);
      SetRatio(*unit, ratio);
      for (const RatioSweepCase& c : m.cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.center << " span " << c.span
                                        << (c.rejection ? " noise reject" : ""));
        SweepAndCheck(m.model, c);
      }
    }
    wzCloseDevice(0);
  }
}

TEST_F(WzReferenceRatio, RatioFromTheCalibrationImageCoversTheSpan) {
  sim::wz::CalImageOptions image;
  image.oscillatorRatio = kMaxRatio;
  const RatioSweepCase c{3000e6, 20e6, 2994.37e6};
  const auto unit = OpenWithTones(Model::kWZ50C2, {c.tone}, image);
  unit->SetReferenceRatio(kMaxRatio);
  double ratio = 0.0;
  ASSERT_EQ(wzAdminGetTimebaseCorrection(0, &ratio), wzNoError);
  ASSERT_EQ(ratio, kMaxRatio);
  SweepAndCheck(Model::kWZ50C2, c);
}

}  // namespace
}  // namespace wz_test
