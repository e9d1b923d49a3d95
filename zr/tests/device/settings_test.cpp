/*
 * Checks the settings records that DeviceState keeps, with no unit attached. Each state is built
 * from a DeviceInfo made by Unit, changed through its setters and read back through its const
 * record accessors. Most limits are checked by a table in which each row runs one setter step on a
 * fresh state and compares the status and the stored values. The remaining tests cover the sweep
 * list, segmented capture, the frequency mask, and what each model and firmware supports. Values
 * out of range are mostly limited and stored with zrSettingClamped, while a bad index or count is
 * refused with zrInvalidParameterErr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "zr/core/device/zr_device_state.h"
#include "zr/core/settings/zr_models.h"

namespace zr_test {

using namespace zr;

namespace {

// The firmware version defaults to 0.0.0, which is enough for tests that do not depend on
// firmware. The model gate rows pass a version where it matters.
DeviceInfo Unit(ZrDeviceType type, int major = 0, int minor = 0, int revision = 0) {
  DeviceInfo info;
  info.deviceType = type;
  info.serialNumber = 12345678;
  info.firmwareMajor = major;
  info.firmwareMinor = minor;
  info.firmwareRevision = revision;
  return info;
}

TEST(SettingsDefaults, RecordsStartAtTheirDefaults) {
  const DeviceState state(Unit(zrDeviceTypeZR80A));
  const ZrSweepSettings& sweep = state.SweepRecord();
  EXPECT_EQ(sweep.speed, zrSweepSpeedAuto);
  // Centre and span together cover 100 kHz to 20.6 GHz: 10300050000 minus and plus half of
  // 20599900000. Such whole numbers are exact in a double, so plain equality works.
  EXPECT_EQ(sweep.center, 10300050000.0);
  EXPECT_EQ(sweep.span, 20599900000.0);
  EXPECT_EQ(sweep.rbw, 100000.0);
  EXPECT_EQ(sweep.vbw, 100000.0);
  EXPECT_EQ(sweep.videoUnits, zrVideoPower);
  EXPECT_EQ(sweep.window, zrWindowNuttall);
  EXPECT_EQ(sweep.sweepSize, 0u);
  EXPECT_EQ(sweep.windowBandwidth, 0.0);

  const ZrRealTimeSettings& rt = state.RealTimeRecord();
  EXPECT_EQ(rt.center, 1e9);
  EXPECT_EQ(rt.span, 160e6);
  EXPECT_EQ(rt.rbw, 30000.0);
  EXPECT_EQ(rt.detector, zrDetectorMinMax);
  EXPECT_EQ(rt.frameScale, 100.0);

  const IQSettings& iq = state.IQRecord();
  EXPECT_EQ(iq.decimation, 1);
  EXPECT_EQ(iq.bandwidth, 160e6);
  // The queue size is a float, so it is compared with float tolerance. The default is six units of
  // 5.24288 ms; the clamp rows show limits of one and eight units.
  EXPECT_FLOAT_EQ(iq.queueSizeMs, 31.45728f);
  EXPECT_EQ(iq.sampleRate, 50e6);
  EXPECT_EQ(iq.GetBaseSampleRateUSB(), 50e6);

  EXPECT_EQ(state.AudioRecord().audioType, zrAudioTypeFM);
  // Here the default need just lie in the range the setter accepts. The audio rows of the clamp
  // table pin it to 75.
  EXPECT_GE(state.AudioRecord().fmDeemphasis, 1.0);
  EXPECT_LE(state.AudioRecord().fmDeemphasis, 100.0);
  EXPECT_EQ(state.SegIQRecord().videoTriggerLevel, -20.0);
  EXPECT_EQ(state.SegIQRecord().fmt.fftSize, 16384);
  // The default mask is a single point, which GetAmpl applies at every frequency.
  EXPECT_EQ(state.SegIQRecord().fmt.frequencies, std::vector<double>{0.0});
  EXPECT_EQ(state.SegIQRecord().fmt.amplitudes, std::vector<double>{-50.0});
  EXPECT_TRUE(state.SegIQRecord().segments.empty());
  EXPECT_TRUE(state.IQSweepListRecord().steps.empty());

  const FullBandSettings& fb = state.FullBandRecord();
  EXPECT_EQ(fb.atten, 0);
  EXPECT_EQ(fb.corrected, zrTrue);
  EXPECT_EQ(fb.samples, 32768);
  EXPECT_EQ(fb.videoTriggerLevel, -50.0);
  EXPECT_EQ(fb.triggerTimeout, 1.0);

  RFConfig rf;
  state.GetRFConfig(rf);
  // An attenuation of -1 means automatic, as it does in the steps of the sweep list.
  EXPECT_EQ(rf.atten, -1);
  EXPECT_EQ(rf.refLevel, 0.0);
}

// One row per setter call: the status and the values it stores.
struct ClampCase {
  const char* what;
  ZrDeviceType type;
  // Runs on a state fresh from its defaults, so no row depends on another. It may call more than
  // one setter, but just one status comes back.
  std::function<ZrStatus(DeviceState&)> set;
  ZrStatus status;
  // Must return its values in the same order and number as the expected list.
  std::function<std::vector<double>(const DeviceState&)> stored;
  std::vector<double> expected;
};

// The descriptions contain spaces, which GoogleTest does not allow in test names. They are printed
// as the parameter instead, and the tests are named by row index.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.what; }

class SetterClamps : public testing::TestWithParam<ClampCase> {};

TEST_P(SetterClamps, StatusAndStoredValues) {
  const ClampCase& c = GetParam();
  DeviceState state(Unit(c.type));
  EXPECT_EQ(c.set(state), c.status);
  const std::vector<double> stored = c.stored(state);
  // Stops the test on a mismatch, since the loop below indexes both vectors with the size of one.
  ASSERT_EQ(stored.size(), c.expected.size());
  // Allows for a few units of rounding in the last place, because some limits are computed, such
  // as 12.5 / 10000.
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_DOUBLE_EQ(stored[i], c.expected[i]) << i;
}

// The limits apply to the two ends of the span, and centre and span are derived again from the
// result. Centre 10000 with span 4000 runs from 8000 to 12000; the start is raised to 9000, which
// gives centre 10500 and span 3000. If both ends fall below the limit, as with 5000 and 2000, they
// meet at 9000 and the span is 0.
std::vector<double> SweepCenterSpan(const DeviceState& s) {
  return {s.SweepRecord().center, s.SweepRecord().span};
}
// The RBW is limited first and the VBW is then held between RBW / 10000 and RBW. A request of 20
// MHz for both becomes 12.5 MHz for both, and an RBW of 0 becomes 12.5 Hz, which puts the lowest
// VBW at 0.00125 Hz.
std::vector<double> Coupling(const DeviceState& s) {
  return {s.SweepRecord().rbw, s.SweepRecord().vbw, s.SweepRecord().sweepTime};
}
// Centre and span are limited each on its own, unlike the sweep's: 30 GHz with 100 kHz on a ZR80
// becomes 20.6 GHz with 200 kHz. The RBW is returned as well, so the rows also show that it keeps
// its default of 30000 when the span changes.
std::vector<double> RealTime(const DeviceState& s) {
  return {s.RealTimeRecord().center, s.RealTimeRecord().span, s.RealTimeRecord().rbw};
}
// All five values are returned, so a row that changes one also proves that the others keep their
// defaults: 97100, 200000, 12000, 100 and 75. The filter rows limit the bandwidth to 500 to
// 250000, the low pass to 1000 to 12000 and the high pass to 20 to 1000.
std::vector<double> Audio(const DeviceState& s) {
  const AudioSettings& a = s.AudioRecord();
  return {a.center, a.ifBandwidth, a.audioLowPass, a.audioHighPass, a.fmDeemphasis};
}

// One type of each family stands for its frequency range in the rows below: up to 20.6 GHz for
// this one and up to 44.2 GHz for the next.
constexpr ZrDeviceType ZR80 = zrDeviceTypeZR80A;
constexpr ZrDeviceType ZR90 = zrDeviceTypeZR90B;

// Many limits are tried from below and from above, with some rows in range to show that zrNoError
// goes with unchanged values. The same centre and span appear for both families: 20.6 GHz with 100
// MHz ends at 20.65 GHz, which a ZR80 cuts to 20.6 GHz, leaving 20.575 GHz with 50 MHz, and a ZR90
// accepts as it is.
INSTANTIATE_TEST_SUITE_P(
    Settings, SetterClamps,
    testing::Values(
        ClampCase{"span start raised to 9 kHz", ZR80,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(10000.0, 4000.0); },
                  zrSettingClamped, SweepCenterSpan, {10500.0, 3000.0}},
        ClampCase{"both ends raised", ZR80,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(5000.0, 2000.0); },
                  zrSettingClamped, SweepCenterSpan, {9000.0, 0.0}},
        ClampCase{"stop lowered to the ZR80 maximum", ZR80,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(20.6e9, 100e6); },
                  zrSettingClamped, SweepCenterSpan, {20.575e9, 50e6}},
        ClampCase{"same span within the ZR90 range", ZR90,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(20.6e9, 100e6); },
                  zrNoError, SweepCenterSpan, {20.6e9, 100e6}},
        ClampCase{"negative span becomes zero at the centre", ZR80,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(1e9, -2e6); },
                  zrSettingClamped, SweepCenterSpan, {1e9, 0.0}},
        ClampCase{"negative span with clamped ends", ZR80,
                  [](DeviceState& s) { return s.SetSweepCenterSpan(1000.0, -4000.0); },
                  zrSettingClamped, SweepCenterSpan, {9000.0, 0.0}},
        ClampCase{"VBW raised to RBW/10000", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(1e6, 10.0, 0.001); },
                  zrSettingClamped, Coupling, {1e6, 100.0, 0.001}},
        ClampCase{"VBW lowered to RBW", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(1e6, 2e6, 0.001); },
                  zrSettingClamped, Coupling, {1e6, 1e6, 0.001}},
        ClampCase{"sweep time raised", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(1e6, 1e6, 0.0); },
                  zrSettingClamped, Coupling, {1e6, 1e6, 1e-6}},
        ClampCase{"sweep time lowered", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(3e3, 1e3, 500.0); },
                  zrSettingClamped, Coupling, {3e3, 1e3, 100.0}},
        ClampCase{"coupling in range", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(3e3, 1e3, 1.0); }, zrNoError,
                  Coupling, {3e3, 1e3, 1.0}},
        ClampCase{"RBW raised to 12.5 Hz", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(5.0, 1.0, 1.0); }, zrSettingClamped,
                  Coupling, {12.5, 1.0, 1.0}},
        ClampCase{"RBW lowered to 12.5 MHz", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(20e6, 20e6, 1.0); }, zrSettingClamped,
                  Coupling, {12.5e6, 12.5e6, 1.0}},
        // The VBW is held against the RBW the sweep will use, never against
        // a zero or negative one.
        ClampCase{"RBW and VBW of 0", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(0.0, 0.0, 1e-3); }, zrSettingClamped,
                  Coupling, {12.5, 12.5e-4, 1e-3}},
        ClampCase{"negative RBW and VBW", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(-1.0, -1.0, 1e-3); }, zrSettingClamped,
                  Coupling, {12.5, 12.5e-4, 1e-3}},
        ClampCase{"tiny RBW and VBW", ZR80,
                  [](DeviceState& s) { return s.SetSweepCoupling(1e-300, 1e-300, 1e-3); },
                  zrSettingClamped, Coupling, {12.5, 12.5e-4, 1e-3}},
        ClampCase{"real-time span and centre", ZR80,
                  [](DeviceState& s) { return s.SetRealTimeCenterSpan(30e9, 100e3); },
                  zrSettingClamped, RealTime, {20.6e9, 200e3, 30000.0}},
        ClampCase{"real-time span lowered", ZR90,
                  [](DeviceState& s) { return s.SetRealTimeCenterSpan(30e9, 200e6); },
                  zrSettingClamped, RealTime, {30e9, 160e6, 30000.0}},
        ClampCase{"real-time RBW raised", ZR80,
                  [](DeviceState& s) { return s.SetRealTimeRBW(100.0); }, zrSettingClamped,
                  RealTime, {1e9, 160e6, 1500.0}},
        ClampCase{"real-time RBW lowered", ZR80,
                  [](DeviceState& s) { return s.SetRealTimeRBW(2e7); }, zrSettingClamped,
                  RealTime, {1e9, 160e6, 1e7}},
        ClampCase{"I/Q centre lowered", ZR80,
                  [](DeviceState& s) { return s.SetIQCenterFreq(21e9); }, zrSettingClamped,
                  [](const DeviceState& s) { return std::vector<double>{s.IQRecord().center}; },
                  {20.6e9}},
        ClampCase{"queue size limited without a warning", ZR80,
                  [](DeviceState& s) { return s.SetIQQueueSize(100.0f); }, zrNoError,
                  [](const DeviceState& s) {
                    // The float is widened to double here, so the expected value must be a widened
                    // float too. The double literal 41.94304 would differ by more than the
                    // comparison allows.
                    return std::vector<double>{s.IQRecord().queueSizeMs};
                  },
                  {static_cast<double>(41.94304f)}},
        ClampCase{"queue size raised without a warning", ZR80,
                  [](DeviceState& s) { return s.SetIQQueueSize(1.0f); }, zrNoError,
                  [](const DeviceState& s) {
                    // The status is zrNoError although 1 ms becomes 5.24288 ms, so the stored
                    // record is the one place where the change can be seen.
                    return std::vector<double>{s.IQRecord().queueSizeMs};
                  },
                  {static_cast<double>(5.24288f)}},
        ClampCase{"bandwidth stored, software filter never selected", ZR80,
                  [](DeviceState& s) { return s.SetIQBandwidth(zrTrue, 40e6); }, zrNoError,
                  [](const DeviceState& s) {
                    // The call asks for the software filter with zrTrue, yet the stored flag stays
                    // 0 and the status gives no warning. The explicit conversion is needed because
                    // braces reject a narrowing one.
                    return std::vector<double>{s.IQRecord().bandwidth,
                                               double(s.IQRecord().softwareFilter)};
                  },
                  {40e6, 0.0}},
        ClampCase{"audio filters all clamped", ZR80,
                  [](DeviceState& s) { return s.SetAudioFilters(100.0, 20000.0, 5.0); },
                  zrSettingClamped, Audio, {97100.0, 500.0, 12000.0, 20.0, 75.0}},
        ClampCase{"audio filters upper bounds", ZR80,
                  [](DeviceState& s) { return s.SetAudioFilters(3e5, 500.0, 2000.0); },
                  zrSettingClamped, Audio, {97100.0, 250000.0, 1000.0, 1000.0, 75.0}},
        ClampCase{"audio filters in range", ZR80,
                  [](DeviceState& s) { return s.SetAudioFilters(500.0, 1000.0, 20.0); },
                  zrNoError, Audio, {97100.0, 500.0, 1000.0, 20.0, 75.0}},
        ClampCase{"audio centre raised", ZR80,
                  [](DeviceState& s) { return s.SetAudioCenterFreq(100.0); }, zrSettingClamped,
                  Audio, {9000.0, 200000.0, 12000.0, 100.0, 75.0}},
        ClampCase{"de-emphasis lowered", ZR80,
                  [](DeviceState& s) { return s.SetAudioFMDeemphasis(500.0); },
                  zrSettingClamped, Audio, {97100.0, 200000.0, 12000.0, 100.0, 100.0}},
        ClampCase{"de-emphasis raised", ZR80,
                  [](DeviceState& s) { return s.SetAudioFMDeemphasis(0.5); }, zrSettingClamped,
                  Audio, {97100.0, 200000.0, 12000.0, 100.0, 1.0}},
        ClampCase{"segmented centre and video trigger", ZR90,
                  [](DeviceState& s) {
                    // Two setters share this row. If the first does not report a clamp, the row
                    // returns zrInvalidParameterErr, which does not match the expected status, so
                    // neither result can go unnoticed.
                    return s.SetSegIQCenterFreq(50e9) == zrSettingClamped
                               ? s.SetSegIQVideoTrigger(-150.0, zrTriggerEdgeFalling)
                               : zrInvalidParameterErr;
                  },
                  zrSettingClamped,
                  [](const DeviceState& s) {
                    // The centre comes back as 44.2 GHz for a requested 50 GHz and the level as
                    // -100 for -150. The falling edge is stored as 1, which shows that the edge is
                    // kept when the level is clamped.
                    return std::vector<double>{s.SegIQRecord().center,
                                               s.SegIQRecord().videoTriggerLevel,
                                               double(s.SegIQRecord().videoTriggerEdge)};
                  },
                  {44.2e9, -100.0, 1.0}}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::to_string(info.index); });

// A list has 1 to 1200 steps, and a setter accepts an index from 0 up to the current number of
// steps. Values out of range are limited within the step, but a bad index changes nothing and is
// refused.
TEST(SweepList, StepsAreResizedAndEditedWithinTheList) {
  DeviceState state(Unit(ZR80));
  EXPECT_EQ(state.SetIQSweepListSteps(0), zrInvalidParameterErr);
  EXPECT_EQ(state.SetIQSweepListSteps(1201), zrInvalidParameterErr);
  EXPECT_EQ(state.SetIQSweepListFreq(0, 1e9), zrInvalidParameterErr);  // empty list
  ASSERT_EQ(state.SetIQSweepListSteps(2), zrNoError);

  // Order matters on a step: a reference level set after the attenuation puts the attenuation back
  // to automatic.
  EXPECT_EQ(state.SetIQSweepListAtten(1, 3), zrNoError);
  EXPECT_EQ(state.SetIQSweepListRef(1, -10.0), zrNoError);
  EXPECT_EQ(state.IQSweepListRecord().steps[1].atten, -1);  // back to automatic
  // Step 0 goes the other way round. The attenuation set second leaves the reference level alone,
  // so both limited values, 20 and 6, are still there after the resize below.
  EXPECT_EQ(state.SetIQSweepListRef(0, 30.0), zrSettingClamped);
  EXPECT_EQ(state.SetIQSweepListAtten(0, 9), zrSettingClamped);
  // Negative attenuations end at -1, so -4 also selects automatic.
  EXPECT_EQ(state.SetIQSweepListAtten(1, -4), zrSettingClamped);
  EXPECT_EQ(state.SetIQSweepListFreq(1, 1.0), zrSettingClamped);
  EXPECT_EQ(state.SetIQSweepListSampleCount(1, 4096), zrNoError);
  // With two steps the last valid index is 1, so 2 is the first one past the end.
  EXPECT_EQ(state.SetIQSweepListFreq(2, 1e9), zrInvalidParameterErr);
  EXPECT_EQ(state.SetIQSweepListFreq(-1, 1e9), zrInvalidParameterErr);

  // Growing the list keeps the steps that were already edited and gives the new ones the default
  // values, as step 1199 shows.
  ASSERT_EQ(state.SetIQSweepListSteps(1200), zrNoError);
  const auto& steps = state.IQSweepListRecord().steps;
  EXPECT_EQ(steps[0].refLevel, 20.0);
  EXPECT_EQ(steps[0].atten, 6);
  EXPECT_EQ(steps[1].atten, -1);
  EXPECT_EQ(steps[1].frequency, 9000.0);
  EXPECT_EQ(steps[1].sampleCount, 4096u);
  EXPECT_EQ(steps[1199].frequency, 1e9);
  EXPECT_EQ(steps[1199].refLevel, -20.0);
  EXPECT_EQ(steps[1199].sampleCount, 1000000u);
  int n = 0;
  state.GetIQSweepListSteps(n);
  EXPECT_EQ(n, 1200);

  // The setter takes "corrected" and the record stores the opposite, so zrFalse has to read back
  // as true.
  EXPECT_EQ(state.SetIQSweepListCorrected(zrFalse), zrNoError);
  EXPECT_TRUE(state.IQSweepListRecord().uncorrected);
}

// Covers the count of 1 to 250 segments, the index and size checks of a single segment, and the
// limit on the samples of all segments together.
TEST(SegmentedCapture, SegmentsAndTheirTotal) {
  DeviceState state(Unit(zrDeviceTypeZR80B));
  EXPECT_EQ(state.SegIQSetSegmentCount(0), zrInvalidParameterErr);
  EXPECT_EQ(state.SegIQSetSegmentCount(251), zrInvalidParameterErr);
  ASSERT_EQ(state.SegIQSetSegmentCount(250), zrNoError);
  EXPECT_EQ(state.SegIQRecord().segments[249].captureSize, 16384u);

  // An immediate trigger folds its pre-trigger into the capture.
  EXPECT_EQ(state.SegIQSetSegment(0, zrTriggerTypeImm, 1000, 5000, 0.5), zrNoError);
  EXPECT_EQ(state.SegIQRecord().segments[0].preTrigger, 0u);
  // 1000 samples before the trigger and 5000 after it become one capture of 6000. The external
  // trigger below keeps the two apart.
  EXPECT_EQ(state.SegIQRecord().segments[0].captureSize, 6000u);
  EXPECT_EQ(state.SegIQSetSegment(1, zrTriggerTypeExt, 1000, 5000, 0.5), zrNoError);
  EXPECT_EQ(state.SegIQRecord().segments[1].preTrigger, 1000u);
  EXPECT_EQ(state.SegIQRecord().segments[1].captureSize, 5000u);

  EXPECT_EQ(state.SegIQSetSegment(250, zrTriggerTypeImm, 0, 1, 0.0), zrInvalidParameterErr);
  EXPECT_EQ(state.SegIQSetSegment(-1, zrTriggerTypeImm, 0, 1, 0.0), zrInvalidParameterErr);
  // Both sizes are signed parameters, and a negative one is refused, not limited to 0.
  EXPECT_EQ(state.SegIQSetSegment(2, zrTriggerTypeExt, -1, 100, 0.0), zrInvalidParameterErr);
  EXPECT_EQ(state.SegIQSetSegment(2, zrTriggerTypeExt, 100, -1, 0.0), zrInvalidParameterErr);

  // 250 segments of 2,080,000 samples fill the memory exactly.
  for (int i = 0; i < 250; ++i) {
    // The total comes to 250 x 2,080,000 = 520,000,000 samples. Each call replaces the segment's
    // earlier size, so neither the defaults nor the segments set above may still count towards it.
    ASSERT_EQ(state.SegIQSetSegment(i, zrTriggerTypeVideo, 80000, 2000000, 0.1), zrNoError) << i;
  }
  // One sample more brings the total to 520,000,001. The refusal must come before anything is
  // stored, which the next check confirms.
  EXPECT_EQ(state.SegIQSetSegment(7, zrTriggerTypeVideo, 80001, 2000000, 0.1),
            zrInvalidParameterErr);
  EXPECT_EQ(state.SegIQRecord().segments[7].preTrigger, 80000u);  // unchanged
  // Sizes whose 32-bit sum would wrap are still refused.
  EXPECT_EQ(state.SegIQSetSegment(7, zrTriggerTypeVideo, 0x7FFFFFFF, 0x7FFFFFFF, 0.1),
            zrInvalidParameterErr);
}

// Between two points the amplitude is interpolated linearly over frequency: 3 MHz lies halfway
// between -30 at 2 MHz and -20 at 4 MHz, which gives -25. Below the first point and above the last
// one the end values hold.
TEST(SegmentedCapture, FrequencyMaskAmplitude) {
  SegIQFMTSettings fmt;
  fmt.frequencies = {1e6, 2e6, 4e6};
  fmt.amplitudes = {-10.0, -30.0, -20.0};
  const struct {
    double freq, ampl;
  } cases[] = {{0.5e6, -10.0}, {1e6, -10.0}, {1.5e6, -20.0}, {2e6, -30.0},
               {3e6, -25.0},   {4e6, -20.0}, {5e6, -20.0}};
  for (const auto& c : cases) EXPECT_NEAR(fmt.GetAmpl(c.freq), c.ampl, 1e-9) << c.freq;

  fmt.frequencies = {1e6};
  fmt.amplitudes = {-7.0};
  // With one point there is nothing to interpolate, and its amplitude applies at every frequency.
  EXPECT_EQ(fmt.GetAmpl(9e6), -7.0);
  fmt.frequencies.clear();
  fmt.amplitudes.clear();
  // An empty mask yields 0 and must not read a first or last point.
  EXPECT_EQ(fmt.GetAmpl(1.0), 0.0);

  DeviceState state(Unit(zrDeviceTypeZR90B));
  SegIQFMTSettings mask;
  mask.fftSize = 512;
  mask.frequencies = {1.0, 2.0};
  mask.amplitudes = {3.0, 4.0};
  EXPECT_EQ(state.SetSegIQFMTParams(mask), zrNoError);
  // The argument is a reference to the very mask being replaced. The setter must not clear its own
  // copy before reading from it, and the checks below show that size and points survive.
  EXPECT_EQ(state.SetSegIQFMTParams(state.SegIQRecord().fmt), zrNoError);
  EXPECT_EQ(state.SegIQRecord().fmt.fftSize, 512);
  EXPECT_EQ(state.SegIQRecord().fmt.amplitudes, (std::vector<double>{3.0, 4.0}));
}

TEST(ModelGates, RangesCapabilitiesAndFirmwareGates) {
  const struct {
    // Each row builds its own state, so the sample rate set at the end of one row does not carry
    // over.
    DeviceInfo unit;
    double maxFrequency;
    // For the ZR80 models the firmware decides some of these. A ZR80A gains the LTE rates between
    // revisions 7 and 8, while a ZR80B still lacks them at revision 10. The ZR90 rows pass no
    // version and have them even at 0.0.0.
    bool segmented, networked, lte, gpsWrite, fullBandVideo;
  } cases[] = {
      {Unit(zrDeviceTypeZR80A, 4, 5, 7), 20.6e9, false, false, false, false, false},
      {Unit(zrDeviceTypeZR80A, 4, 5, 8), 20.6e9, false, false, true, false, false},
      {Unit(zrDeviceTypeZR80A, 4, 5, 10), 20.6e9, false, false, true, true, false},
      {Unit(zrDeviceTypeZR80B, 4, 5, 10), 20.6e9, true, false, false, false, false},
      {Unit(zrDeviceTypeZR80B, 4, 5, 13), 20.6e9, true, false, true, true, false},
      {Unit(zrDeviceTypeZR80C, 6, 6, 3), 20.6e9, false, true, true, false, false},
      {Unit(zrDeviceTypeZR80C, 7, 7, 5), 20.6e9, false, true, true, true, true},
      {Unit(zrDeviceTypeZR90B), 44.2e9, true, false, true, true, true},
      {Unit(zrDeviceTypeZR90C), 44.2e9, false, true, true, true, true},
  };
  for (const auto& c : cases) {
    DeviceState state(c.unit);
    // Names the row in failure messages, since all rows run inside a single test.
    SCOPED_TRACE(std::to_string(c.unit.deviceType) + " rev " + std::to_string(c.unit.firmwareRevision));
    EXPECT_EQ(state.MaxFrequency(), c.maxFrequency);
    EXPECT_EQ(state.HasSegmentedIQCapability(), c.segmented);
    EXPECT_EQ(state.IsNetworked(), c.networked);
    EXPECT_EQ(state.HasLTESampleRates(), c.lte);
    EXPECT_EQ(state.HasGPSWriteCapability(), c.gpsWrite);
    EXPECT_EQ(state.HasFullBandVideoTriggerCapability(), c.fullBandVideo);
    // Asking for the LTE rate has to agree with the capability query. A unit without it refuses
    // with zrInvalidConfigurationErr and keeps the base rate of 50 MHz, while the others switch to
    // 61.44 MHz.
    EXPECT_EQ(state.SetIQStreamingSampleRate(zrIQStreamSampleRateLTE),
              c.lte ? zrNoError : zrInvalidConfigurationErr);
    EXPECT_EQ(state.IQRecord().GetBaseSampleRateUSB(), c.lte ? 61.44e6 : 50e6);
  }
}

// Window numbers beyond the known ones, such as 7 and 0xFFFFFFFF, fall back to the flat top window
// instead of failing.
TEST(Models, WindowMappingAndFamilies) {
  const struct {
    uint32_t window;
    DSP::SpectrumWindowType expected;
  } cases[] = {{0, DSP::SpectrumWinFlatTop},  {1, DSP::SpectrumWinFlatTop},
               {2, DSP::SpectrumWinNuttall},  {3, DSP::SpectrumWinBlackman},
               {4, DSP::SpectrumWinHamming},  {5, DSP::SpectrumWinGaussian6dB},
               {6, DSP::SpectrumWinRect},     {7, DSP::SpectrumWinFlatTop},
               {0xFFFFFFFF, DSP::SpectrumWinFlatTop}};
  for (const auto& c : cases) {
    // The cast allows numbers that a caller of the C interface could pass although the enumeration
    // does not name them.
    EXPECT_EQ(ConvertNativeWindowType(static_cast<ZrWindowType>(c.window)), c.expected) << c.window;
  }
  EXPECT_TRUE(IsZR80(zrDeviceTypeZR80C));
  EXPECT_FALSE(IsZR80(zrDeviceTypeZR90B));
  EXPECT_TRUE(IsZR90(zrDeviceTypeZR90C));
  // A bare number is cast here to check that the family test does not take every type outside the
  // ZR80 family for a ZR90.
  EXPECT_FALSE(IsZR90(static_cast<ZrDeviceType>(5)));
}

}  // namespace

}  // namespace zr_test
