// The settings exports on an open unit: what each stores, with the clamps and
// statuses of the records, and that none of them talks to the unit.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {

// Reads the stored records directly, for values the tests do not fetch through an export. It
// stands outside the unnamed namespace below because a type in there is local to this file, and a
// friend declaration in a header could not name it.
struct DeviceStateTestAccess {
  // The pointer is dereferenced unchecked, so the handle must be that of an open unit. The
  // accessors below return references into the live device: they show later changes and must not
  // be used after the close.
  static const yq::DeviceState& Of(int handle) { return *yq::Devices().At(handle); }
  static const yq::SweepSettings& Sweep(int h) { return Of(h).sweep_; }
  static const yq::RealTimeSettings& RealTime(int h) { return Of(h).realTime_; }
  static const yq::IQSettings& IQ(int h) { return Of(h).iq_; }
  static const yq::IQSweepListSettings& SweepList(int h) { return Of(h).sweepList_; }
  static const yq::AudioSettings& Audio(int h) { return Of(h).audio_; }
  static const std::vector<yq::GPIOSweepStep>& GPIOSweep(int h) { return Of(h).gpioSweep_; }
};

namespace {

using Records = DeviceStateTestAccess;

// One row of the table: a call, the status it must return and a look at what it stored.
struct Setting {
  std::string name;
  std::function<YqStatus(int)> set;
  YqStatus status;
  // Null where the call is rejected and the status is all that is checked.
  std::function<void(int)> check;
};

// The rows run from top to bottom on one open unit and the records carry over from row to row.
// Some rows rely on that, such as the sweep-list ones, so a row can't be moved or inserted without
// looking at its neighbours.
std::vector<Setting> Settings() {
  return {
      {"ref level above 20 dBm", [](int h) { return yqSetRefLevel(h, 25.0); }, yqSettingClamped,
       [](int h) {
         double v = 0;
         yqGetRefLevel(h, &v);
         EXPECT_EQ(v, 20.0);
       }},
      {"ref level has no lower bound", [](int h) { return yqSetRefLevel(h, -150.0); }, yqNoError,
       [](int h) {
         double v = 0;
         yqGetRefLevel(h, &v);
         EXPECT_EQ(v, -150.0);
       }},
      {"attenuator 7", [](int h) { return yqSetAttenuator(h, 7); }, yqSettingClamped,
       [](int h) {
         int v = 0;
         yqGetAttenuator(h, &v);
         EXPECT_EQ(v, 6);
       }},
      {"attenuator -5", [](int h) { return yqSetAttenuator(h, -5); }, yqSettingClamped,
       [](int h) {
         int v = 0;
         yqGetAttenuator(h, &v);
         // -1 is the lowest value accepted and also the default, at which the attenuation follows
         // the reference level. So -5 ends there and not at 0.
         EXPECT_EQ(v, -1);
       }},
      {"attenuator 3", [](int h) { return yqSetAttenuator(h, 3); }, yqNoError,
       [](int h) {
         int v = 0;
         yqGetAttenuator(h, &v);
         EXPECT_EQ(v, 3);
       }},
      {"start equal to stop", [](int h) { return yqSetSweepStartStop(h, 1e9, 1e9); }, yqInvalidParameterErr,
       [](int h) {
         // The rejected call must leave both ends alone. The values are those from the open, so
         // this row has to come before any that changes the range.
         EXPECT_EQ(Records::Sweep(h).startFreq, 9000.0);
         EXPECT_EQ(Records::Sweep(h).stopFreq, 15e9);
       }},
      {"start and stop beyond both ends", [](int h) { return yqSetSweepStartStop(h, 1000.0, 2e10); },
       yqSettingClamped,
       [](int h) {
         // 1 kHz is raised to 9 kHz and 20 GHz lowered to 15 GHz. The record held the same two
         // values before the call, so it is the status that proves the clamp.
         EXPECT_EQ(Records::Sweep(h).startFreq, 9000.0);
         EXPECT_EQ(Records::Sweep(h).stopFreq, 15e9);
       }},
      {"range wholly above the unit's", [](int h) { return yqSetSweepStartStop(h, 2e10, 3e10); }, yqSettingClamped,
       [](int h) {
         // Both ends land on 15 GHz and the call is still accepted, though equal ends were
         // rejected above. The order of start and stop is therefore judged on the values as given,
         // 20 and 30 GHz, before the clamp.
         EXPECT_EQ(Records::Sweep(h).startFreq, 15e9);
         EXPECT_EQ(Records::Sweep(h).stopFreq, 15e9);
       }},
      {"centre and span", [](int h) { return yqSetSweepCenterSpan(h, 1e9, 2e6); }, yqNoError,
       [](int h) {
         // Half the span goes to each side: 1 GHz less and plus 1 MHz. Whole numbers of this size
         // are exact in a double, so plain equality is enough.
         EXPECT_EQ(Records::Sweep(h).startFreq, 999e6);
         EXPECT_EQ(Records::Sweep(h).stopFreq, 1001e6);
       }},
      {"negative span", [](int h) { return yqSetSweepCenterSpan(h, 1e9, -2e6); }, yqInvalidParameterErr, nullptr},
      {"VBW above RBW", [](int h) { return yqSetSweepCoupling(h, 3e4, 1e5, 0.01); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::Sweep(h).vbw, 3e4); }},
      {"VBW at RBW / 10000", [](int h) { return yqSetSweepCoupling(h, 1e6, 100.0, 0.01); }, yqNoError,
       [](int h) { EXPECT_EQ(Records::Sweep(h).vbw, 100.0); }},
      {"VBW below RBW / 10000", [](int h) { return yqSetSweepCoupling(h, 1e7, 100.0, 0.01); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::Sweep(h).vbw, 1000.0); }},
      {"sweep time 0", [](int h) { return yqSetSweepCoupling(h, 3e4, 3e4, 0.0); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::Sweep(h).sweepTime, 1e-6); }},
      {"RBW and VBW of 0", [](int h) { return yqSetSweepCoupling(h, 0.0, 0.0, 1.0); }, yqSettingClamped,
       [](int h) {
         // VBW has to end at 100 as well, far above what the ratio bound of the rows before would
         // allow here: RBW / 10000 is 0.01 for an RBW of 100.
         EXPECT_EQ(Records::Sweep(h).rbw, 100.0);
         EXPECT_EQ(Records::Sweep(h).vbw, 100.0);
       }},
      {"switching list sorted", [](int h) {
         // Out of order on purpose, and each mask is its frequency in GHz, so a sort that moved
         // the frequencies without their masks would show.
         const double freqs[] = {3e9, 1e9, 2e9};
         const uint8_t masks[] = {3, 1, 2};
         return yqSetSweepGPIOSwitching(h, freqs, masks, 3);
       },
       yqNoError,
       [](int h) {
         // The caller's arrays are gone by now, so the record must have its own copy. The next row
         // passes null arrays with a count of 0 and proves something only because this one leaves
         // the list filled.
         const auto& list = Records::GPIOSweep(h);
         // ASSERT_EQ returns from this lambda alone: it protects the indexing below, and the rest
         // of the table still runs.
         ASSERT_EQ(list.size(), 3u);
         EXPECT_EQ(list[0].frequency, 1e9);
         EXPECT_EQ(list[0].mask, 1);
         EXPECT_EQ(list[2].mask, 3);
       }},
      {"switching count 0 turns it off", [](int h) { return yqSetSweepGPIOSwitching(h, nullptr, nullptr, 0); },
       yqNoError, [](int h) { EXPECT_TRUE(Records::GPIOSweep(h).empty()); }},
      {"real-time span and centre", [](int h) { return yqSetRealTimeCenterSpan(h, 1.0, 1e9); }, yqSettingClamped,
       [](int h) {
         // The centre is the first argument and the span the second: 1 Hz is raised to 9 kHz, 1
         // GHz lowered to 40 MHz.
         EXPECT_EQ(Records::RealTime(h).span, 4e7);
         EXPECT_EQ(Records::RealTime(h).centerFreq, 9000.0);
       }},
      {"real-time RBW", [](int h) { return yqSetRealTimeRBW(h, 1000.0); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::RealTime(h).rbw, 2000.0); }},
      {"I/Q centre is clamped like every frequency", [](int h) { return yqSetIQCenterFreq(h, 2e10); },
       yqSettingClamped,
       [](int h) {
         double v = 0;
         EXPECT_EQ(yqGetIQCenterFreq(h, &v), yqNoError);
         EXPECT_EQ(v, 15e9);
       }},
      {"I/Q centre in range", [](int h) { return yqSetIQCenterFreq(h, 2.4e9); }, yqNoError,
       [](int h) {
         double v = 0;
         EXPECT_EQ(yqGetIQCenterFreq(h, &v), yqNoError);
         EXPECT_EQ(v, 2.4e9);
       }},
      {"decimation 8192", [](int h) { return yqSetIQSampleRate(h, 8192); }, yqNoError,
       [](int h) { EXPECT_EQ(Records::IQ(h).decimation, 8192); }},
      {"software filter stays off", [](int h) { return yqSetIQSoftwareFilter(h, yqTrue); }, yqNoError,
       [](int h) { EXPECT_FALSE(Records::IQ(h).softwareFilter); }},
      {"queue of 1", [](int h) { return yqSetIQQueueSize(h, 1); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::IQ(h).queueSize, 2); }},
      {"queue of 20", [](int h) { return yqSetIQQueueSize(h, 20); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::IQ(h).queueSize, 16); }},
      {"sweep list of 0 steps", [](int h) { return yqSetIQSweepListSteps(h, 0); }, yqInvalidParameterErr, nullptr},
      {"sweep list of 1001 steps", [](int h) { return yqSetIQSweepListSteps(h, 1001); }, yqInvalidParameterErr,
       nullptr},
      {"sweep list of 1000 steps", [](int h) { return yqSetIQSweepListSteps(h, 1000); }, yqNoError,
       [](int h) {
         // 1000 is the longest list accepted, as the row before shows with 1001. New steps come
         // filled with defaults, and the last one is read to see that the filling reaches the end.
         int steps = 0;
         EXPECT_EQ(yqGetIQSweepListSteps(h, &steps), yqNoError);
         EXPECT_EQ(steps, 1000);
         const yq::IQSweepListStep& last = Records::SweepList(h).steps.back();
         EXPECT_EQ(last.frequency, 1e9);
         EXPECT_EQ(last.atten, -1);
         EXPECT_EQ(last.refLevel, -20.0);
         EXPECT_EQ(last.sampleCount, 1000000u);
       }},
      {"sweep-list level above 20 dBm", [](int h) {
         // Shortens the list to two steps, which the sweep-list rows after this one depend on:
         // index 2 is just beyond the end there, and index 1 is the step they change.
         yqSetIQSweepListSteps(h, 2);
         // A fixed attenuation has to be in place before the level is set, or its return to -1
         // could not be seen.
         yqSetIQSweepListAtten(h, 0, 4);
         return yqSetIQSweepListRef(h, 0, 30.0);
       },
       yqSettingClamped,
       [](int h) {
         EXPECT_EQ(Records::SweepList(h).steps[0].refLevel, 20.0);
         EXPECT_EQ(Records::SweepList(h).steps[0].atten, -1) << "attenuation follows the level again";
       }},
      {"sweep-list step beyond the list", [](int h) { return yqSetIQSweepListFreq(h, 2, 1e9); },
       yqInvalidParameterErr, nullptr},
      {"sweep-list step -1", [](int h) { return yqSetIQSweepListSampleCount(h, -1, 5); }, yqInvalidParameterErr,
       nullptr},
      {"sweep-list attenuator 9", [](int h) { return yqSetIQSweepListAtten(h, 1, 9); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::SweepList(h).steps[1].atten, 6); }},
      {"sweep-list frequency", [](int h) { return yqSetIQSweepListFreq(h, 1, 1.0); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::SweepList(h).steps[1].frequency, 9000.0); }},
      {"sweep list corrected", [](int h) { return yqSetIQSweepListCorrected(h, yqFalse); }, yqNoError,
       [](int h) { EXPECT_TRUE(Records::SweepList(h).uncorrected); }},
      {"audio filters beyond every bound", [](int h) { return yqSetAudioFilters(h, 100.0, 20000.0, 10.0); },
       yqSettingClamped,
       [](int h) {
         // Three clamps in one call: the IF bandwidth goes up from 100 to 500, the low-pass down
         // from 20000 to 12000 and the high-pass up from 10 to 20.
         EXPECT_EQ(Records::Audio(h).ifBandwidth, 500.0);
         EXPECT_EQ(Records::Audio(h).lowPassFreq, 12000.0);
         EXPECT_EQ(Records::Audio(h).highPassFreq, 20.0);
       }},
      {"audio centre", [](int h) { return yqSetAudioCenterFreq(h, 1.6e10); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::Audio(h).centerFreq, 15e9); }},
      {"de-emphasis", [](int h) { return yqSetAudioFMDeemphasis(h, 0.5); }, yqSettingClamped,
       [](int h) { EXPECT_EQ(Records::Audio(h).fmDeemphasis, 1.0); }},
  };
}

class SettersTest : public DeviceTest {};

TEST_F(SettersTest, ClampTable) {
  const int handle = OpenUnit();
  ASSERT_GE(handle, 0);
  // Both counts are taken after the open, which sends words of its own, and are compared once the
  // whole table has run.
  const auto fetchesBefore = Analyzer().Sent().fetchWords;
  const auto wordsBefore = Analyzer().Commands().frontEndWords.size();
  for (const Setting& s : Settings()) {
    // Puts the row's name on each failure up to the end of the loop body, including those raised
    // inside the check.
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.set(handle), s.status);
    // Calling an empty std::function would throw, so rows without a check are skipped here.
    if (s.check) s.check(handle);
  }
  EXPECT_EQ(Analyzer().Sent().fetchWords, fetchesBefore) << "settings never talk to the unit";
  EXPECT_EQ(Analyzer().Commands().frontEndWords.size(), wordsBefore);
}

// Needs a fresh open, since the setters change these same records.
TEST_F(SettersTest, RecordsStartWithTheirDefaults) {
  const int h = OpenUnit();
  ASSERT_GE(h, 0);
  double refLevel = 0;
  int atten = 0;
  // The statuses are not looked at: the variables start at 0, which neither default is, so a
  // getter that wrote nothing would still be caught.
  yqGetRefLevel(h, &refLevel);
  yqGetAttenuator(h, &atten);
  EXPECT_EQ(refLevel, -20.0);
  EXPECT_EQ(atten, -1);
  const yq::SweepSettings& sweep = Records::Sweep(h);
  EXPECT_EQ(sweep.rbw, 30000.0);
  EXPECT_EQ(sweep.videoUnits, yqVideoPower);
  // The default sweep time is also the shortest one allowed, the value a time of 0 is raised to in
  // the table above. The default queue of 16 is likewise the longest.
  EXPECT_EQ(sweep.sweepTime, 1e-6);
  EXPECT_EQ(Records::IQ(h).queueSize, 16);
  EXPECT_EQ(Records::IQ(h).sampleRate, 61.44e6);
  EXPECT_EQ(Records::RealTime(h).window, yqWindowNuttall);
  EXPECT_TRUE(Records::SweepList(h).steps.empty());
  EXPECT_EQ(Records::Audio(h).centerFreq, 97.1e6);
  EXPECT_EQ(Records::Audio(h).audioType, yqAudioTypeFM);
}

// The export takes no handle, so the test needs no unit and no fixture. A negative value is as
// good as any other finite one; NaN is refused.
TEST(TriggerSentinelTest, OnlyFiniteValues) {
  EXPECT_EQ(yqSetIQTriggerSentinel(-1.0), yqNoError);
  EXPECT_EQ(yqSetIQTriggerSentinel(std::numeric_limits<double>::quiet_NaN()), yqInvalidParameterErr);
}

}  // namespace
}  // namespace yq_test
