/*
 * Checks the settings record: its defaults for the two models, its presets, copying, and the
 * validation in each configuration call tried here. The tests mostly work through the Settings
 * base, so the same calls run on a Settings50A or a Settings50C and differences come from the
 * record behind the reference. A call either refuses its arguments and leaves the record alone, or
 * stores them, possibly clamped. The status tells these apart in part, since some clamps are
 * reported and others are silent. The tables therefore check the stored fields as well as the
 * status.
 */
#include "wz/core/settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace wz_test {
using namespace wz;
namespace {

// A NaN compares false with both ends of a range, so a plain clamp would let it through into the
// record.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A clamp would turn an infinity into an ordinary limit, for example an infinite attenuation into
// 30 dB. The cases below want it refused instead.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Start and stop must agree with centre and span: 900 MHz with a 20 MHz span gives 890 and 910
// MHz, and 3 GHz with 2 GHz gives 2 and 4 GHz.
TEST(SettingsDefaults, ModelsDifferInSpanRbwAndTrackingGenerator) {
  const Settings50A a;
  const Settings50C c;
  EXPECT_DOUBLE_EQ(a.center, 900e6);
  EXPECT_DOUBLE_EQ(a.span, 20e6);
  EXPECT_DOUBLE_EQ(a.start, 890e6);
  EXPECT_DOUBLE_EQ(a.stop, 910e6);
  EXPECT_DOUBLE_EQ(a.rbw, 10e3);
  EXPECT_DOUBLE_EQ(a.vbw, 10e3);
  EXPECT_DOUBLE_EQ(c.center, 3e9);
  EXPECT_DOUBLE_EQ(c.span, 2e9);
  EXPECT_DOUBLE_EQ(c.start, 2e9);
  EXPECT_DOUBLE_EQ(c.stop, 4e9);
  EXPECT_DOUBLE_EQ(c.rbw, 30e3);
  EXPECT_DOUBLE_EQ(c.vbw, 30e3);
  // From here on the defaults are common to both models, so one loop reads them through the base.
  for (const Settings* s : {static_cast<const Settings*>(&a), static_cast<const Settings*>(&c)}) {
    EXPECT_DOUBLE_EQ(s->referenceLevel, 0.0);
    EXPECT_DOUBLE_EQ(s->attenuation, -1.0);
    EXPECT_EQ(s->gain, -1);
    EXPECT_DOUBLE_EQ(s->sweepTime, 0.001);
    EXPECT_EQ(s->videoUnits, 2);
    EXPECT_TRUE(s->logScale);
    EXPECT_FALSE(s->uncorrected);
    EXPECT_DOUBLE_EQ(s->iqBandwidth, 20e6);
    // The stream's stage as ConfigIQ(1, 20 MHz) sets it: a stream started on
    // the defaults passes 20 MHz, not a band of no width.
    EXPECT_EQ(s->iqDecimationExponent, 0);
    EXPECT_DOUBLE_EQ(s->iqFirstStageBandwidth, 20e6);
    EXPECT_FALSE(s->iqSecondStage);
    EXPECT_EQ(s->realTimeFrameRate, 30);
    EXPECT_DOUBLE_EQ(s->realTimeOverlap, 0.5);
    EXPECT_EQ(s->audio.modulationType, 1);
    EXPECT_DOUBLE_EQ(s->audio.centerFrequency, 97.1e6);
    EXPECT_EQ(s->iqDataType, 0);
    // A tracking-generator sweep reads these on either model.
    EXPECT_EQ(s->tgSweepSize, 250);
    EXPECT_TRUE(s->tgSecondPass);
    EXPECT_TRUE(s->tgWideBlend);
  }
}

TEST(SettingsDefaults, LoadDefaultKeepsAudioDataTypeAndTheWZ50ATrackingGenerator) {
  Settings50A a;
  Settings50C c;
  for (Settings* s : {static_cast<Settings*>(&a), static_cast<Settings*>(&c)}) {
    // The values set here differ from the defaults (type 2 against 1, 88 MHz against 97.1 MHz), so
    // a field that LoadDefault keeps can be told from one it resets.
    ASSERT_EQ(s->ConfigDemod(2, 88e6, 200e3, 5000, 100, 75), wzNoError);
    ASSERT_EQ(s->ConfigIQDataType(1), wzNoError);
    ASSERT_EQ(s->ConfigTgSweep(100, false, false), wzNoError);
    ASSERT_EQ(s->ConfigCenterSpan(1e9, 1e6), wzNoError);
    s->LoadDefault();
    EXPECT_EQ(s->audio.modulationType, 2);
    EXPECT_DOUBLE_EQ(s->audio.centerFrequency, 88e6);
    EXPECT_EQ(s->iqDataType, 1);
    // The two models return to different centres, so the loop asks just that the configured 1 GHz
    // is gone.
    EXPECT_NE(s->center, 1e9);
  }
  // This is where the models part: LoadDefault leaves the sweep size of 100 on the Settings50A and
  // puts the Settings50C back to 250.
  EXPECT_EQ(a.tgSweepSize, 100);
  EXPECT_EQ(c.tgSweepSize, 250);
  EXPECT_TRUE(c.tgSecondPass);
}

// The preset is not the same as the defaults: attenuation becomes 0 rather than -1 and the video
// units 0 rather than 2. The I/Q stage lies outside it, so the decimation of 4 set beforehand
// stays as exponent 2.
TEST(SettingsDefaults, SelfCalPresetSetsOnlyItsFields) {
  Settings50A a;
  ASSERT_EQ(a.ConfigCenterSpan(2e9, 1e6), wzNoError);
  ASSERT_EQ(a.ConfigIQ(4, 1e6), wzNoError);
  ASSERT_EQ(a.ConfigProcUnits(3), wzNoError);
  a.PrepSelfCal();
  EXPECT_DOUBLE_EQ(a.center, 900e6);
  EXPECT_DOUBLE_EQ(a.start, 890e6);
  EXPECT_DOUBLE_EQ(a.attenuation, 0.0);
  EXPECT_EQ(a.gain, -1);
  EXPECT_DOUBLE_EQ(a.rbw, 10e3);
  EXPECT_EQ(a.videoUnits, 0);
  EXPECT_EQ(a.iqDecimationExponent, 2);
}

TEST(SettingsCopy, AssignmentThroughTheBaseCopiesEveryField) {
  Settings50C table;
  Settings50C device;
  ASSERT_EQ(table.ConfigCenterSpan(1.5e9, 3e6), wzNoError);
  ASSERT_EQ(table.ConfigIQ(512, 30e3), wzNoError);
  ASSERT_EQ(table.ConfigAcquisition(1, 3), wzNoError);
  Settings& copy = device;
  // Both sides are base references, so the base's assignment runs, and it has to carry over fields
  // from every group of settings. Decimation 512 arrives as exponent 9, and scale 3 as a cleared
  // logScale.
  copy = static_cast<const Settings&>(table);
  EXPECT_DOUBLE_EQ(device.center, 1.5e9);
  EXPECT_EQ(device.iqDecimationExponent, 9);
  EXPECT_DOUBLE_EQ(device.iqSecondStageBandwidth, 30e3);
  EXPECT_EQ(device.detector, 1);
  EXPECT_FALSE(device.logScale);
  // The copy stays a WZ50C record: its widest I/Q bandwidth is the wide one.
  EXPECT_EQ(copy.ConfigIQ(1, 25e6), wzNoError);
}

// One configuration call, the status it must return and what it must leave.
struct ConfigCase {
  std::string name;
  // Taking the base reference lets a case call any setter; the loop supplies a Settings50C, which
  // Unchanged relies on.
  std::function<wzStatus(Settings&)> call;
  wzStatus status;
  std::function<void(const Settings&)> check;
};

// Compares with a newly built Settings50C, so it suits just a record of that type on which nothing
// else was configured. It catches a call that stores one argument before refusing another. A
// refused case for a setting outside this list needs its field added here.
void Unchanged(const Settings& s) {
  const Settings50C fresh;
  EXPECT_DOUBLE_EQ(s.center, fresh.center);
  EXPECT_DOUBLE_EQ(s.span, fresh.span);
  EXPECT_DOUBLE_EQ(s.referenceLevel, fresh.referenceLevel);
  EXPECT_DOUBLE_EQ(s.attenuation, fresh.attenuation);
  EXPECT_DOUBLE_EQ(s.rbw, fresh.rbw);
  EXPECT_DOUBLE_EQ(s.vbw, fresh.vbw);
  EXPECT_DOUBLE_EQ(s.sweepTime, fresh.sweepTime);
  EXPECT_EQ(s.rbwShape, fresh.rbwShape);
  EXPECT_EQ(s.detector, fresh.detector);
  EXPECT_EQ(s.videoUnits, fresh.videoUnits);
  EXPECT_EQ(s.iqDataType, fresh.iqDataType);
  EXPECT_DOUBLE_EQ(s.realTimeFrameScale, fresh.realTimeFrameScale);
  EXPECT_DOUBLE_EQ(s.realTimeOverlap, fresh.realTimeOverlap);
  EXPECT_DOUBLE_EQ(s.audio.ifBandwidth, fresh.audio.ifBandwidth);
  EXPECT_EQ(s.iqDecimationExponent, fresh.iqDecimationExponent);
}

// Each case pairs a call with its status and a look at the record. Errors go with Unchanged.
// wzAdjustedParameter means that a clamp was reported, while wzNoError may still hide a silent
// one, which is why the clamped values are checked too.
TEST(SettingsConfig, ChecksAndClamps) {
  const std::vector<ConfigCase> cases = {
      {"span below 20 Hz", [](Settings& s) { return s.ConfigCenterSpan(1e9, 19.9); },
       wzInvalidSpanErr, Unchanged},
      {"start below 9 kHz", [](Settings& s) { return s.ConfigCenterSpan(10e3, 4e3); },
       wzFrequencyRangeErr, Unchanged},
      {"stop above 6.4 GHz", [](Settings& s) { return s.ConfigCenterSpan(6.395e9, 20e6); },
       wzFrequencyRangeErr, Unchanged},
      {"stop at 6.4 GHz", [](Settings& s) { return s.ConfigCenterSpan(6.39e9, 20e6); }, wzNoError,
       [](const Settings& s) {
         // The stop is 6.39 GHz plus half of 20 MHz, exactly 6.4 GHz, and the limit is inclusive.
         // The case before it would stop at 6.405 GHz and is refused.
         EXPECT_DOUBLE_EQ(s.start, 6.38e9);
         EXPECT_DOUBLE_EQ(s.stop, 6.4e9);
       }},
      {"I/Q centre", [](Settings& s) { return s.ConfigIQCenter(100e6); }, wzNoError,
       [](const Settings& s) { EXPECT_DOUBLE_EQ(s.span, 20.0); }},
      {"rbw below 0.602 Hz", [](Settings& s) { return s.ConfigSweepCoupling(0.5, 1e3, 0.001, 0, 0); },
       wzInvalidBandwidthErr, Unchanged},
      {"rbw above 10.1 MHz", [](Settings& s) { return s.ConfigSweepCoupling(11e6, 1e3, 0.001, 0, 0); },
       wzInvalidBandwidthErr, Unchanged},
      {"rejection checked before the shape",
       [](Settings& s) { return s.ConfigSweepCoupling(10e3, 10e3, 0.5, 5, 2); },
       wzInvalidParameterErr, Unchanged},
      {"shape above 2", [](Settings& s) { return s.ConfigSweepCoupling(10e3, 10e3, 0.5, 3, 1); },
       wzInvalidBandwidthTypeErr, Unchanged},
      {"small rbw raised, sweep time clamped",
       [](Settings& s) { return s.ConfigSweepCoupling(100, 10, 5.0, 2, 1); }, wzNoError,
       [](const Settings& s) {
         // With shape 2, an rbw of 100 and a vbw of 10 both come out as 1 kHz, and 5 s is cut to 1
         // s. None of this is reported: the status stays wzNoError.
         EXPECT_DOUBLE_EQ(s.rbw, 1000.0);
         EXPECT_DOUBLE_EQ(s.vbw, 1000.0);
         EXPECT_DOUBLE_EQ(s.sweepTime, 1.0);
         EXPECT_EQ(s.rbwShape, 2);
         EXPECT_TRUE(s.rejection);
       }},
      {"vbw above rbw lowered", [](Settings& s) { return s.ConfigSweepCoupling(10e3, 30e3, 1e-6, 0, 0); },
       wzAdjustedParameter,
       [](const Settings& s) {
         // The vbw may not exceed the rbw, so 30 kHz drops to 10 kHz, and that is what the status
         // reports. The sweep time is raised from 1 to 10 microseconds too, a clamp the previous
         // case shows to be silent.
         EXPECT_DOUBLE_EQ(s.vbw, 10e3);
         EXPECT_DOUBLE_EQ(s.sweepTime, 1e-5);
       }},
      {"gain and attenuation steps clamped", [](Settings& s) { return s.ConfigGainAtten(5, -3); },
       wzAdjustedParameter,
       [](const Settings& s) {
         EXPECT_EQ(s.gain, 3);
         // The step count of -3 is stored as -1, not multiplied by ten as the 2 of the next case
         // is to give 20 dB.
         EXPECT_DOUBLE_EQ(s.attenuation, -1.0);
       }},
      {"attenuation steps of 10 dB", [](Settings& s) { return s.ConfigGainAtten(0, 2); }, wzNoError,
       [](const Settings& s) { EXPECT_DOUBLE_EQ(s.attenuation, 20.0); }},
      {"level: only the attenuation clamp is reported",
       [](Settings& s) { return s.ConfigLevel(30, 45); }, wzAdjustedParameter,
       [](const Settings& s) {
         // Both arguments are clamped, 30 to 20 and 45 to 30. The next case clamps the reference
         // alone and gets wzNoError, so the status here comes from the attenuation.
         EXPECT_DOUBLE_EQ(s.referenceLevel, 20.0);
         EXPECT_DOUBLE_EQ(s.attenuation, 30.0);
       }},
      {"level: reference clamped silently", [](Settings& s) { return s.ConfigLevel(-150, 10); },
       wzNoError, [](const Settings& s) { EXPECT_DOUBLE_EQ(s.referenceLevel, -100.0); }},
      {"reference level", [](Settings& s) { return s.ConfigRefLevel(25); }, wzNoError,
       [](const Settings& s) { EXPECT_DOUBLE_EQ(s.referenceLevel, 20.0); }},
      {"gain clamped silently", [](Settings& s) { return s.ConfigGain(7); }, wzNoError,
       [](const Settings& s) { EXPECT_EQ(s.gain, 3); }},
      {"real-time scale and rate", [](Settings& s) { return s.ConfigRealTime(250, 2); },
       wzAdjustedParameter,
       [](const Settings& s) {
         // The scale has an upper limit of 200 and the rate a lower one of 4; the next case meets
         // the rate's upper limit of 30.
         EXPECT_DOUBLE_EQ(s.realTimeFrameScale, 200.0);
         EXPECT_EQ(s.realTimeFrameRate, 4);
       }},
      {"real-time rate above 30", [](Settings& s) { return s.ConfigRealTime(50, 31); },
       wzAdjustedParameter, [](const Settings& s) { EXPECT_EQ(s.realTimeFrameRate, 30); }},
      {"overlap", [](Settings& s) { return s.ConfigRealTimeOverlap(0.1); }, wzAdjustedParameter,
       [](const Settings& s) { EXPECT_DOUBLE_EQ(s.realTimeOverlap, 0.5); }},
      {"detector above 1", [](Settings& s) { return s.ConfigAcquisition(2, 0); },
       wzInvalidDetectorErr, Unchanged},
      {"scale above 3", [](Settings& s) { return s.ConfigAcquisition(1, 4); }, wzInvalidScaleErr,
       Unchanged},
      {"log uncorrected scale", [](Settings& s) { return s.ConfigAcquisition(1, 2); }, wzNoError,
       [](const Settings& s) {
         // The scale number sets two flags together: 2 is logarithmic without corrections, while 3
         // in the copy test clears logScale.
         EXPECT_TRUE(s.logScale);
         EXPECT_TRUE(s.uncorrected);
       }},
      {"video units above 3", [](Settings& s) { return s.ConfigProcUnits(4); },
       wzInvalidVideoUnitsErr, Unchanged},
      {"I/Q data type 2", [](Settings& s) { return s.ConfigIQDataType(2); }, wzInvalidParameterErr,
       Unchanged},
      {"I/Q data type -1", [](Settings& s) { return s.ConfigIQDataType(-1); }, wzInvalidParameterErr,
       Unchanged},
      {"offset FM demodulation",
       [](Settings& s) { return s.ConfigDemod(4, 100e6, 200e3, 15e3, 30, 75); }, wzNoError,
       [](const Settings& s) {
         // Type 4 is not stored as such: it becomes type 3 with the centre moved up by 520 Hz.
         // Code that reads the record back sees the shifted frequency.
         EXPECT_EQ(s.audio.modulationType, 3);
         EXPECT_DOUBLE_EQ(s.audio.centerFrequency, 100e6 + 520);
         EXPECT_DOUBLE_EQ(s.audio.lowPassCutoff, 15e3);
         EXPECT_DOUBLE_EQ(s.audio.highPassCutoff, 30.0);
       }},
      {"tracking-generator sweep", [](Settings& s) { return s.ConfigTgSweep(5000, true, false); },
       wzNoError,
       [](const Settings& s) {
         // 5000 is cut to 1024 without a report. The two flags are given in the order second pass,
         // wide blend; both default to true, so the false values show that they were stored.
         EXPECT_EQ(s.tgSweepSize, 1024);
         EXPECT_FALSE(s.tgSecondPass);
         EXPECT_FALSE(s.tgWideBlend);
       }},
      // Floating-point arguments that are not numbers never reach a clamp.
      {"NaN reference", [](Settings& s) { return s.ConfigRefLevel(kNaN); }, wzInvalidParameterErr,
       Unchanged},
      {"infinite attenuation", [](Settings& s) { return s.ConfigLevel(0, kInf); },
       wzInvalidParameterErr, Unchanged},
      {"infinite centre", [](Settings& s) { return s.ConfigCenterSpan(kInf, 1e6); },
       wzInvalidParameterErr, Unchanged},
      {"NaN span", [](Settings& s) { return s.ConfigCenterSpan(1e9, kNaN); }, wzInvalidParameterErr,
       Unchanged},
      {"NaN sweep time", [](Settings& s) { return s.ConfigSweepCoupling(10e3, 10e3, kNaN, 0, 0); },
       wzInvalidParameterErr, Unchanged},
      {"infinite frame scale", [](Settings& s) { return s.ConfigRealTime(-kInf, 10); },
       wzInvalidParameterErr, Unchanged},
      {"NaN overlap", [](Settings& s) { return s.ConfigRealTimeOverlap(kNaN); },
       wzInvalidParameterErr, Unchanged},
      {"NaN IF bandwidth",
       [](Settings& s) { return s.ConfigDemod(1, 100e6, std::numeric_limits<float>::quiet_NaN(), 1, 1, 1); },
       wzInvalidParameterErr, Unchanged},
      {"NaN I/Q bandwidth", [](Settings& s) { return s.ConfigIQ(2, kNaN); }, wzInvalidParameterErr,
       Unchanged},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case keeps one case's settings out of the next and gives Unchanged its
    // starting point.
    Settings50C s;
    EXPECT_EQ(c.call(s), c.status);
    c.check(s);
  }
}

// The first three fields are the input and the rest what ConfigIQ must return and store. Without a
// second stage, its exponent rests at 0 and its bandwidth at 50 kHz.
struct IQCase {
  bool wz50a;
  int32_t decimation;
  double bandwidth;
  wzStatus status;
  int32_t firstExponent;
  double firstBandwidth;
  bool secondStage;
  int32_t secondExponent;
  double secondBandwidth;
};

// The exponent is split at 7. 256 is 2^8, so the stages get 7 and 1, and 1 MHz is cut to 250 kHz
// in the first and 140 kHz in the second. 8192 is 2^13, split into 7 and 6, and 50 Hz is raised to
// 50 kHz and 100 Hz.
TEST(SettingsConfigIQ, StagesAndLimits) {
  const IQCase cases[] = {
      // The unit's stage alone, within its limits.
      {true, 128, 100e3, wzNoError, 7, 100e3, false, 0, 50000},
      // 25 MHz passes only the WZ50C/50D's wide first stage.
      {false, 1, 25e6, wzNoError, 0, 25e6, false, 0, 50000},
      {true, 1, 25e6, wzClampedToUpperLimit, 0, 20e6, false, 0, 50000},
      // Above 2^7 a software stage takes the rest, each clamped to its limits.
      {false, 256, 1e6, wzClampedToUpperLimit, 7, 250e3, true, 1, 140e3},
      {false, 8192, 50, wzClampedToLowerLimit, 7, 50000, true, 6, 100},
      {true, 16, 10e3, wzClampedToLowerLimit, 4, 50000, false, 0, 50000},
  };
  for (const IQCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.wz50a ? "WZ50A" : "WZ50C") << " decimation "
                                      << c.decimation << " bandwidth " << c.bandwidth);
    Settings50A a;
    Settings50C cs;
    Settings& s = c.wz50a ? static_cast<Settings&>(a) : static_cast<Settings&>(cs);
    EXPECT_EQ(s.ConfigIQ(c.decimation, c.bandwidth), c.status);
    // The requested bandwidth is kept even when a stage is clamped: 25 MHz on a Settings50A stays
    // here while the first stage gets 20 MHz.
    EXPECT_DOUBLE_EQ(s.iqBandwidth, c.bandwidth);
    EXPECT_EQ(s.iqFirstStageExponent, c.firstExponent);
    EXPECT_DOUBLE_EQ(s.iqFirstStageBandwidth, c.firstBandwidth);
    EXPECT_EQ(s.iqSecondStage, c.secondStage);
    EXPECT_EQ(s.iqSecondStageExponent, c.secondExponent);
    EXPECT_DOUBLE_EQ(s.iqSecondStageBandwidth, c.secondBandwidth);
  }
}

TEST(SettingsConfigIQ, RefusesDecimationsThatAreNotPowersOfTwoUpTo8192) {
  // 0 and -8 are not positive, 3 and 12 are not powers of two, and 16384 is 2^14, one step past
  // the largest.
  for (int32_t decimation : {0, -8, 3, 12, 16384}) {
    SCOPED_TRACE(decimation);
    Settings50C s;
    // Starting from 64, exponent 6, and 500 kHz gives values that differ from the defaults and
    // from the refused call, so either a reset or a partial store would show.
    ASSERT_EQ(s.ConfigIQ(64, 500e3), wzNoError);
    EXPECT_EQ(s.ConfigIQ(decimation, 1e6), wzInvalidParameterErr);
    EXPECT_EQ(s.iqDecimationExponent, 6);
    EXPECT_DOUBLE_EQ(s.iqBandwidth, 500e3);
  }
}

}  // namespace
}  // namespace wz_test
