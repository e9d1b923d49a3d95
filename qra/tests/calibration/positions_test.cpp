// Where a frequency and a temperature fall in the calibration tables: step
// and slot, fraction, the band-edge rule and the table ends.

#include <gtest/gtest.h>

#include "qra/core/calibration/calibration.h"
#include "qra/tests/calibration/fixture_images.h"

namespace qra_test {
namespace {

struct RfCase {
  QraDeviceType model;
  double hz;
  int index;
  float fraction;
};

TEST(CalibrationPositionTest, RfPositionAtStepsEdgesAndEnds) {
  const RfCase cases[] = {
      {QRA50, 30e6, 0, 0.0f},       // below the first step
      {QRA50, 55e6, 0, 0.5f},
      {QRA50, 80e6, 3, 0.0f},       // on a band-edge step
      {QRA50, 85e6, 4, -0.5f},      // above it: from the 90 and 100 MHz steps
      {QRA50, 255e6, 20, 0.5f},     // the 10 MHz segment's last interval
      {QRA50, 260e6, 21, 0.0f},
      {QRA50, 1845e6, 100, 0.25f},
      {QRA50, 5010e6, 259, -0.5f},  // above the 5000 MHz band edge
      {QRA50, 5990e6, 307, 1.0f},   // the top interval is not interpolated
      {QRA50, 6000e6, 307, 1.0f},
      {QRA50, 7000e6, 307, 1.0f},
      {QRA80, 100e3, 0, 0.0f},      // the digital band: the 10 MHz step
      {QRA80, 15e6, 0, 0.0f},
      {QRA80, 17.5e6, 1, 0.0f},     // 17.5 up to 20 MHz: the 20 MHz step
      {QRA80, 19e6, 1, 0.0f},
      {QRA80, 20e6, 1, 0.0f},
      {QRA80, 25e6, 1, 0.5f},
      {QRA80, 6010e6, 310, -0.5f},  // above the 6000 MHz band edge
      {QRA80, 14010e6, 710, -0.5f},
      {QRA80, 20e9, 1008, 1.0f},
  };
  qra::Calibration calibration;
  for (const RfCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.model == QRA80 ? "QRA80 at " : "QRA50 at ") << c.hz << " Hz");
    calibration.SetDeviceType(c.model);
    calibration.SetFrequency(c.hz);
    EXPECT_EQ(calibration.RfIndex(), c.index);
    EXPECT_FLOAT_EQ(calibration.RfFraction(), c.fraction);
  }
}

TEST(CalibrationPositionTest, TemperaturePositionAndAdjustMode) {
  sim::qra::CalImageBuilder builder = qra_test::Qra50Defaults();
  const float slots[] = {-10, 0, 10, 25, 40, 55};
  for (int t = 0; t < 6; ++t) builder.Temperature(t, slots[t]);
  qra::Calibration calibration;
  calibration.SetCalData(*qra_test::ImageFrom<qra::Qra50CalData>(builder));
  const struct {
    float celsius;
    int index;
    float fraction;
  } cases[] = {{-20, 0, 0}, {-10, 0, 0}, {5, 1, 0.5f}, {39, 3, 14.0f / 15.0f}, {40, 4, 1}, {80, 4, 1}};
  for (const auto& c : cases) {
    calibration.SetTemp(c.celsius);
    EXPECT_EQ(calibration.TempIndex(), c.index) << c.celsius;
    EXPECT_FLOAT_EQ(calibration.TempFraction(), c.fraction) << c.celsius;
  }

  // A fixed slot, clamped with status 2; the temperature no longer moves it.
  EXPECT_EQ(calibration.SetAdjustMode(true, 7), qraSettingAdjusted);
  EXPECT_EQ(calibration.TempIndex(), 4);
  EXPECT_EQ(calibration.TempFraction(), 1.0f);
  EXPECT_EQ(calibration.SetAdjustMode(true, -1), qraSettingAdjusted);
  EXPECT_EQ(calibration.TempIndex(), 0);
  EXPECT_EQ(calibration.SetAdjustMode(true, 3), qraNoError);
  calibration.SetTemp(5);
  EXPECT_EQ(calibration.TempIndex(), 3);
  EXPECT_EQ(calibration.TempFraction(), 0.0f);
  EXPECT_EQ(calibration.SetAdjustMode(false, 0), qraNoError);
  EXPECT_EQ(calibration.TempIndex(), 1);
  EXPECT_FLOAT_EQ(calibration.TempFraction(), 0.5f);

  // The default image has every slot at 0 °C: slot 5 from 0 °C up.
  qra::Calibration defaults;
  defaults.SetTemp(0.0f);
  EXPECT_EQ(defaults.TempIndex(), 4);
  EXPECT_EQ(defaults.TempFraction(), 1.0f);
  defaults.SetTemp(-0.5f);
  EXPECT_EQ(defaults.TempIndex(), 0);
  EXPECT_EQ(defaults.TempFraction(), 0.0f);
}

}  // namespace
}  // namespace qra_test
