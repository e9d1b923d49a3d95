// The measurement settings: each setter's clamps and statuses as tables of
// value -> stored value and status, errors that leave the record alone, the
// defaults, the model limits and the copy that keeps the engine's fields.

#include "kq/core/settings/settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq_test {
namespace {

using namespace kq;

// LoadDefaults runs on a record whose fields were first moved off their defaults, so each reset
// shows. The model limits are reset too: type 3 had put the lowest frequency at 100 kHz, and
// afterwards it is 1 Hz with a 4.4 GHz top. A device type therefore has to be set after the
// defaults are loaded, or its limits are lost.
TEST(SettingsTest, Defaults) {
  Settings s;
  s.SetDeviceType(3);
  // Scale 3 also clears logScale, so this one call gives the detector, scale and logScale checks
  // something to detect.
  s.SetAcquisition(1, 3);
  s.attenInUse = 2;
  s.audio.centerFreq = 98.1e6;
  s.audio.ifBandwidth = 1;
  s.LoadDefaults();
  EXPECT_EQ(s.detector, 0);
  EXPECT_EQ(s.scale, 0);
  EXPECT_TRUE(s.logScale);
  EXPECT_EQ(s.centerFreq, 900e6);
  EXPECT_EQ(s.startFreq, 899e6);
  EXPECT_EQ(s.stopFreq, 901e6);
  EXPECT_EQ(s.minFreq, 1.0);
  EXPECT_EQ(s.maxFreq, 4.4e9);
  EXPECT_EQ(s.iqDecimationLog2, 1);
  EXPECT_EQ(s.iqBandwidth, 250000.0);  // above decimation 2's maximum, as it stands
  EXPECT_EQ(s.audio.ifBandwidth, 120000.0);
  // Left alone: the engine's choice and the audio centre frequency.
  EXPECT_EQ(s.attenInUse, 2);
  EXPECT_EQ(s.audio.centerFreq, 98.1e6);
}

// Assignment copies what the client set and leaves the target's own gainInUse and
// secondaryAttenInUse. Both sides hold different non-default values, so a plain memberwise copy
// would fail here: gainInUse would become 1 instead of staying 2.
TEST(SettingsTest, CopyKeepsTheEnginesOwnFields) {
  Settings edited;
  edited.SetCenterSpan(1e9, 1e6);
  edited.gainInUse = 1;
  edited.secondaryAttenInUse = 3;
  Settings device;
  device.gainInUse = 2;
  device.secondaryAttenInUse = 1;
  device = edited;
  EXPECT_EQ(device.centerFreq, 1e9);
  // The derived edges travel with the centre and span: 1 GHz plus half of 1 MHz.
  EXPECT_EQ(device.stopFreq, 1e9 + 0.5e6);
  EXPECT_EQ(device.gainInUse, 2);
  EXPECT_EQ(device.secondaryAttenInUse, 1);
}

// The limits apply to the edges, centre minus and plus half the span, and both ends are inclusive.
// For type 4, 12 GHz with a 2 GHz span stops at exactly 13 GHz and passes; 12.5 GHz would stop at
// 13.5 GHz and is refused.
TEST(SettingsTest, CenterSpanWithinTheModel) {
  struct Case {
    int type;
    double center, span;
    kqStatus status;
  };
  constexpr Case kCases[] = {
      {2, 2.2e9, 4.4e9, kqFrequencyRangeErr},  // starts at 0 Hz
      {2, 2.2e9 + 0.5, 4.4e9 - 1, kqNoError},  // exactly 1 Hz .. 4.4 GHz
      {2, 1e9, 1.0, kqNoError},                // the narrowest span
      {2, 1e9, 0.999, kqFrequencyRangeErr},
      {2, 4.4e9, 2.0, kqFrequencyRangeErr},  // ends above the model
      {3, 50e3, 10e3, kqFrequencyRangeErr},  // KQ30 starts at 100 kHz
      {4, 12e9, 2e9, kqNoError},             // and ends at 13 GHz
      {4, 12.5e9, 2e9, kqFrequencyRangeErr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.center << " " << c.span);
    Settings s;
    // The type has to come first, because SetCenterSpan checks against the limits it sets.
    s.SetDeviceType(c.type);
    EXPECT_EQ(s.SetCenterSpan(c.center, c.span), c.status);
    // A refused call must leave all four frequency fields at the values of a new record, 899 to
    // 901 MHz, so a setter that stored the centre before checking the edges would be caught.
    const bool stored = c.status == kqNoError;
    EXPECT_EQ(s.centerFreq, stored ? c.center : 900e6);
    EXPECT_EQ(s.span, stored ? c.span : 2e6);
    EXPECT_EQ(s.startFreq, stored ? c.center - 0.5 * c.span : 899e6);
    EXPECT_EQ(s.stopFreq, stored ? c.center + 0.5 * c.span : 901e6);
  }
}

// One setter call, the status it must return, and the fields it must leave.
struct SetterCase {
  const char* what;
  std::function<kqStatus(Settings&)> call;
  kqStatus status;
  // Runs after the call whatever its status was, so an error case can show that nothing was
  // stored.
  std::function<void(const Settings&)> check;
};

void RunCases(const std::vector<SetterCase>& cases) {
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new record, so cases don't depend on their order and a refused value shows
    // up as the default.
    Settings s;
    EXPECT_EQ(c.call(s), c.status);
    c.check(s);
  }
}

// Index -1 means automatic and is also the lower clamp: attenuation runs from -1 to 3, gain from
// -1 to 2. A clamped call still stores its values and reports kqParameterClamped, so that status
// is a warning and not a refusal.
TEST(SettingsTest, LevelGainAndAttenuation) {
  auto manual = [](Settings& s) { s.SetGainAtten(2, 1, true); };
  RunCases({
      {"reference at the limit",
       [&](Settings& s) {
         // Starts from manual attenuation 2, gain 1 and the preamplifier on, so the checks prove
         // that setting a reference level returns both indices to automatic and switches the
         // preamplifier off.
         manual(s);
         return s.SetLevel(20.0);
       },
       kqNoError,
       [](const Settings& s) {
         EXPECT_EQ(s.refLevel, 20.0);
         EXPECT_EQ(s.attenIndex, -1);
         EXPECT_EQ(s.gainIndex, -1);
         EXPECT_FALSE(s.preamp);
       }},
      {"reference above 20 dBm",
       [&](Settings& s) {
         manual(s);
         return s.SetLevel(25);
       },
       kqParameterClamped, [](const Settings& s) { EXPECT_EQ(s.refLevel, 20.0); }},
      {"atten clamped, gain automatic", [](Settings& s) { return s.SetGainAtten(7, -3, true); },
       kqParameterClamped,
       [](const Settings& s) {
         EXPECT_EQ(s.attenIndex, 3);
         EXPECT_EQ(s.gainIndex, -1);
         EXPECT_TRUE(s.preamp);
       }},
      {"gain clamped", [](Settings& s) { return s.SetGainAtten(-9, 5, false); }, kqParameterClamped,
       [](const Settings& s) {
         EXPECT_EQ(s.attenIndex, -1);
         EXPECT_EQ(s.gainIndex, 2);
       }},
      {"in range", [](Settings& s) { return s.SetGainAtten(3, 2, false); }, kqNoError,
       [](const Settings& s) {
         EXPECT_EQ(s.attenIndex, 3);
         EXPECT_EQ(s.gainIndex, 2);
       }},
  });
}

TEST(SettingsTest, SweepCouplingShapeAndAcquisition) {
  // The refused coupling calls all pass reject as true, so finding it false shows that no part of
  // the request was stored.
  auto unchanged = [](const Settings& s) {
    EXPECT_EQ(s.rbw, 3000.0);
    EXPECT_EQ(s.vbw, 3000.0);
    EXPECT_FALSE(s.reject);
  };
  RunCases({
      {"VBW above RBW", [](Settings& s) { return s.SetSweepCoupling(1000, 2000, true); },
       kqBandwidthErr, unchanged},
      {"RBW below 0.1 Hz", [](Settings& s) { return s.SetSweepCoupling(0.09, 0.09, true); },
       kqBandwidthErr, unchanged},
      {"RBW above 6 MHz", [](Settings& s) { return s.SetSweepCoupling(6000000.5, 1e3, true); },
       kqBandwidthErr, unchanged},
      {"bounds included", [](Settings& s) { return s.SetSweepCoupling(6e6, 0.1, true); }, kqNoError,
       [](const Settings& s) {
         EXPECT_EQ(s.rbw, 6e6);
         EXPECT_EQ(s.vbw, 0.1);
         EXPECT_TRUE(s.reject);
       }},
      {"shape 2", [](Settings& s) { return s.SetRBWShape(2); }, kqNoError,
       [](const Settings& s) { EXPECT_EQ(s.rbwShape, 2); }},
      {"shape 3", [](Settings& s) { return s.SetRBWShape(3); }, kqInvalidParameterErr,
       [](const Settings& s) { EXPECT_EQ(s.rbwShape, 1); }},
      {"units 3", [](Settings& s) { return s.SetVideoProcUnits(3); }, kqNoError,
       [](const Settings& s) { EXPECT_EQ(s.procUnits, 3); }},
      {"units -1", [](Settings& s) { return s.SetVideoProcUnits(-1); }, kqInvalidParameterErr,
       [](const Settings& s) { EXPECT_EQ(s.procUnits, 0); }},
      {"millivolt scale", [](Settings& s) { return s.SetAcquisition(0, 3); }, kqNoError,
       [](const Settings& s) {
         EXPECT_EQ(s.scale, 3);
         EXPECT_FALSE(s.logScale);
       }},
      {"detector 2", [](Settings& s) { return s.SetAcquisition(2, 0); }, kqInvalidDetectorErr,
       [](const Settings& s) { EXPECT_EQ(s.detector, 0); }},
      {"negative scale", [](Settings& s) { return s.SetAcquisition(1, -1); }, kqInvalidScaleErr,
       [](const Settings& s) {
         // Detector 1 is valid by itself, yet it isn't stored when the scale is bad: both
         // arguments are checked before either is written.
         EXPECT_EQ(s.detector, 0);
         EXPECT_EQ(s.scale, 0);
       }},
  });
}

// Decimation must be a power of two from 1 to 128 and is stored as its exponent, so 128 gives 7. A
// bad decimation is an error that also discards the bandwidth. A bandwidth out of range is clamped
// without a warning: 1 MHz at decimation 128 becomes 3 kHz, and 10 Hz becomes 100 Hz.
TEST(SettingsTest, IQDecimationAndBandwidth) {
  struct Case {
    int decimation;
    double bandwidth;
    kqStatus status;
    int log2;
    double stored;
  };
  constexpr Case kCases[] = {
      {3, 1e5, kqInvalidParameterErr, 1, 250000.0},
      {256, 1e3, kqInvalidParameterErr, 1, 250000.0},
      {0, 1e3, kqInvalidParameterErr, 1, 250000.0},
      {128, 1e6, kqNoError, 7, 3000.0},
      {1, 10, kqNoError, 0, 100.0},
      {2, 225000.0, kqNoError, 1, 225000.0},
      {16, 15000.0, kqNoError, 4, 15000.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.decimation);
    Settings s;
    EXPECT_EQ(s.SetIQ(c.decimation, c.bandwidth), c.status);
    EXPECT_EQ(s.iqDecimationLog2, c.log2);
    EXPECT_EQ(s.iqBandwidth, c.stored);
  }
  // 8 and -1 lie just outside the exponents 0 to 7 that the valid decimations give; both return
  // 250 kHz instead of failing.
  EXPECT_EQ(Settings::GetMaxIQBandwidth(8), 250000.0);
  EXPECT_EQ(Settings::GetMaxIQBandwidth(-1), 250000.0);
}

// Real-time values report their clamping, while the sweep size is clamped with kqNoError, so a
// caller can't tell from the status that 5 points became 10. The ranges are 10 to 200 for the
// frame scale, 4 to 30 for the frame rate, 0.125 to 10 for the overlap and 10 to 1024 for the
// sweep size.
TEST(SettingsTest, RealTimeAndTrackingGeneratorClamps) {
  RunCases({
      {"both clamped", [](Settings& s) { return s.SetRealTime(5, 100); }, kqParameterClamped,
       [](const Settings& s) {
         EXPECT_EQ(s.rtFrameScale, 10.0);
         EXPECT_EQ(s.rtFrameRate, 30);
       }},
      {"rate 3 is raised", [](Settings& s) { return s.SetRealTime(250, 3); }, kqParameterClamped,
       [](const Settings& s) {
         EXPECT_EQ(s.rtFrameScale, 200.0);
         EXPECT_EQ(s.rtFrameRate, 4);
       }},
      {"in range", [](Settings& s) { return s.SetRealTime(50, 10); }, kqNoError,
       [](const Settings& s) { EXPECT_EQ(s.rtFrameRate, 10); }},
      {"overlap below", [](Settings& s) { return s.SetRealTimeOverlap(0.1); }, kqParameterClamped,
       [](const Settings& s) { EXPECT_EQ(s.rtOverlap, 0.125); }},
      {"overlap above", [](Settings& s) { return s.SetRealTimeOverlap(11); }, kqParameterClamped,
       [](const Settings& s) { EXPECT_EQ(s.rtOverlap, 10.0); }},
      {"overlap in range", [](Settings& s) { return s.SetRealTimeOverlap(10); }, kqNoError,
       [](const Settings& s) { EXPECT_EQ(s.rtOverlap, 10.0); }},
      {"sweep size clamped without a warning",
       [](Settings& s) { return s.SetTgSweep(5, false, false); }, kqNoError,
       [](const Settings& s) {
         EXPECT_EQ(s.tgSweepSize, 10);
         EXPECT_FALSE(s.tgSecondarySweep);
         EXPECT_FALSE(s.tgPreamp);
       }},
      {"sweep size above", [](Settings& s) { return s.SetTgSweep(5000, true, true); }, kqNoError,
       [](const Settings& s) { EXPECT_EQ(s.tgSweepSize, 1024); }},
  });
}

TEST(SettingsTest, AudioClampsTheCallersRecord) {
  Settings s;
  s.SetDeviceType(3);
  // SetAudio writes the clamped values back into this record and still returns kqNoError, so the
  // caller learns of a change only by reading it again. It has to be a modifiable variable.
  AudioSettings request{2, 10.0, 1e6, 100.0, 5000.0, 0.5};
  EXPECT_EQ(s.SetAudio(request), kqNoError);
  EXPECT_EQ(request.centerFreq, 100e3);  // the KQ30's lowest frequency
  EXPECT_EQ(request.ifBandwidth, 200000.0);
  EXPECT_EQ(request.lowPassCutoff, 1000.0);
  EXPECT_EQ(request.highPassCutoff, 1000.0);
  EXPECT_EQ(request.audioParam, 1.0);
  EXPECT_EQ(s.audio.demodType, 2);
  EXPECT_EQ(s.audio.ifBandwidth, 200000.0);

  // Demodulation type 5 is refused. The same Settings is used again, so type 2 from the first call
  // must still be there afterwards.
  AudioSettings bad{5, 1e6, 1e4, 5e3, 100, 50};
  EXPECT_EQ(s.SetAudio(bad), kqInvalidParameterErr);
  EXPECT_EQ(bad.centerFreq, 1e6);  // an error touches neither record
  EXPECT_EQ(s.audio.demodType, 2);
}

// One record goes through all the types in turn, so each call must replace both limits of the one
// before; the step from 2 to 3 changes them.
TEST(SettingsTest, ModelLimits) {
  Settings s;
  for (int type : {1, 2, 3, 4}) {
    EXPECT_TRUE(s.SetDeviceType(type));
    EXPECT_EQ(s.minFreq, type >= 3 ? 100e3 : 1.0);
    EXPECT_EQ(s.maxFreq, type >= 3 ? 13e9 : 4.4e9);
  }
  // An unknown type ends the process instead of returning false. The death test runs the call in a
  // child process and looks for this text in its error output.
  EXPECT_DEATH(s.SetDeviceType(5), "type >= 1");
}

}  // namespace
}  // namespace kq_test
