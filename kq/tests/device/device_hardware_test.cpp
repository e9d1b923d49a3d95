// The calls that drive the unit outside a measurement: IF output, timebase
// and reference, and the self test against the simulated unit's captures.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq/core/device/kq_device.h"
#include "kq/tests/device/unit_fixture.h"

namespace kq_test {
namespace {

// Opens a kq::Device on a simulated unit, calls one of its control functions, and judges the
// result by the returned status together with the command bytes the unit recorded. The fixture
// clears the record once the device is open, so what Commands() returns was caused by the test
// itself. Tests that loop over several models drop the device first, then the units, then reset
// the bus, because each pass attaches a new unit under the same serial number.
constexpr int kHardwareSerial = 23456789;

class DeviceHardware : public UnitFixture {
 protected:
  // The reference points into device_, so it dangles after device_.reset() or another Open. Take a
  // fresh one in each pass of a loop.
  kq::Device& Open(char family, char variant, std::vector<sim::kq::Tone> tones = {}) {
    AttachUnit(family, variant, kHardwareSerial, std::move(tones));
    return OpenDevice(kHardwareSerial);
  }

  // Payloads of the 'A' commands the unit received.
  std::vector<int> AttenuatorBytes() {
    std::vector<int> out;
    for (const Bytes& command : Commands()) {
      // Gain and attenuation both travel as two-byte 'A' commands, so the list mixes them in the
      // order sent and callers tell them apart by position.
      if (command.size() == 2 && command[0] == 'A') out.push_back(command[1]);
    }
    return out;
  }
  int CommandsOf(std::uint8_t opcode) {
    int n = 0;
    // Each match adds 1, as the bool converts to int. The empty check must come first, since it
    // guards command[0].
    for (const Bytes& command : Commands()) n += !command.empty() && command[0] == opcode;
    return n;
  }
};

TEST_F(DeviceHardware, IFOutputClampsToTheModelsRanges) {
  struct Case {
    const char* name;
    char variant;  // '0': type 3, '1': type 4
    double input, output;
    int atten, gain;
    kqStatus status;
    // What the unit should receive after clamping; the gain is given here without its 0x41 offset.
    int sentAtten, sentGain;
  };
  // Attenuation is held to 0..30 and gain to 0..60, so 40 and 70 go out as 30 and 60, and -1 goes
  // out as 0. A negative output frequency asks for inversion. A frequency out of range changes the
  // status, yet the attenuation and gain are still sent.
  const Case cases[] = {
      {"type 3 in range", '0', 1e9, -36e6, 10, 20, kqNoError, 10, 20},
      {"inversion refused below 201 MHz", '0', 150e6, -36e6, 10, 20, kqParameterClamped, 10, 20},
      {"attenuation and gain clamped", '0', 1e9, -36e6, 40, 70, kqParameterClamped, 30, 60},
      {"type 3 output outside 34..38 MHz", '0', 1e9, 63e6, 0, 0, kqParameterClamped, 0, 0},
      {"input below 125 MHz", '0', 100e6, 36e6, 0, 0, kqParameterClamped, 0, 0},
      {"type 4 in range", '1', 1e9, 63e6, 5, 5, kqNoError, 5, 5},
      {"type 4 output outside 61..65 MHz", '1', 1e9, 36e6, -1, 5, kqParameterClamped, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::Device& device = Open('3', c.variant);
    EXPECT_EQ(device.SetIFOutput(c.input, c.output, c.atten, c.gain), c.status);
    const std::vector<int> sent = AttenuatorBytes();
    // Without two entries the unsigned size() - 2 below would wrap round and index far outside the
    // vector.
    ASSERT_GE(sent.size(), 2u);
    // Gain goes out before attenuation, offset by 0x41: a gain of 20 is sent as 65 + 20 = 85, and
    // an attenuation of 10 follows as plain 10.
    EXPECT_EQ(sent[sent.size() - 2], 0x41 + c.sentGain);
    EXPECT_EQ(sent.back(), c.sentAtten);
    device_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(DeviceHardware, AbortSwitchesTheIFOutputOffOnce) {
  kq::Device& device = Open('3', '1');
  ASSERT_EQ(device.SetIFOutput(1e9, 63e6, 0, 0), kqNoError);
  // Drops the commands that switched the output on, so that the exact comparison below sees
  // Abort's alone.
  Unit().ClearFrames();
  device.Abort();
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'C', 0}}));
  Unit().ClearFrames();
  // With the output already off, a second Abort must send nothing at all.
  device.Abort();
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DeviceHardware, IFOutputIsForKQ30ModelsOnly) {
  kq::Device& device = Open('2', '1');
  EXPECT_EQ(device.SetIFOutput(1e9, 36e6, 0, 0), kqInvalidDeviceErr);
  // The model is checked before anything is sent, so a refused call leaves the unit untouched.
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DeviceHardware, TimebaseRequestsByModel) {
  struct Case {
    const char* name;
    char family, variant;
    int timebase;
    kqStatus status;
  };
  // Request 1 is the timebase output and 2 the external reference. Type 3 is refused request 2 as
  // a model, while type 4 may ask and reports that no reference was found.
  const Case cases[] = {
      {"timebase output on a KQ10", '2', '1', 1, kqInvalidDeviceErr},
      {"unknown request", '2', '1', 3, kqInvalidParameterErr},
      {"external reference on type 3", '3', '0', 2, kqInvalidDeviceErr},
      {"no external reference present", '3', '1', 2, kqExternalReferenceNotFound},
      {"timebase output on a KQ30", '3', '1', 1, kqNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::Device& device = Open(c.family, c.variant);
    EXPECT_EQ(device.SetTimebase(c.timebase), c.status);
    device_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

TEST_F(DeviceHardware, ExternalReferenceIsTakenOncePerOpen) {
  // Built by hand because AttachUnit has no parameter for the external reference.
  sim::kq::KqSetup setup = sim::kq::KQ30Setup();
  setup.externalReference = true;
  setup.flash = kq_test::BuildKQ30Block();
  setup.flash.resize(static_cast<std::size_t>(sim::kq::kKQ30FlashPages) * sim::kq::kFlashPageBytes, 0);
  setup.serial = SerialText(kHardwareSerial);
  Attach(std::move(setup));
  kq::Device& device = OpenDevice(kHardwareSerial);
  // A value other than 1.0, so that the reset made by taking the reference shows.
  device.SetTimebaseCorrection(1.5);
  EXPECT_EQ(device.SetTimebase(2), kqNoError);
  EXPECT_EQ(device.GetTimebaseCorrection(), 1.0);
  const int referenceCommands = CommandsOf('C');
  EXPECT_GT(referenceCommands, 0);
  // Once the unit runs on a reference, further requests change nothing.
  EXPECT_EQ(device.SetTimebase(2), kqNoError);
  // Even the request for the other direction succeeds without sending a command.
  EXPECT_EQ(device.SetTimebase(1), kqNoError);
  EXPECT_EQ(CommandsOf('C'), referenceCommands);
  // Closing forgets it: the next open switches again.
  device.CloseDevice();
  ASSERT_EQ(device.OpenDevice(kHardwareSerial), kqNoError);
  // This open bypasses the fixture's OpenDevice, which would have cleared the record, so it is
  // done here.
  Unit().ClearFrames();
  EXPECT_EQ(device.SetTimebase(2), kqNoError);
  EXPECT_GT(CommandsOf('C'), 0);
}

// Exclusive bounds, indexed in the order of Levels() and Flags(). The third pair is negative
// because it bounds a change in level: -7 to -3 lies around a 5 dB step, -12 to -8 around a 10 dB
// one.
struct SelfTestLimits {
  double lower[5];
  double upper[5];
};

// The measured levels of a result, in the order of the flags.
std::vector<double> Levels(const kqSelfTestResults& r) {
  return {r.highBandPower, r.lowBandPower, r.attenStep, r.secondaryIFPower, r.preampPower};
}
// Must keep the same order as Levels(), since the test pairs the two by index.
std::vector<bool> Flags(const kqSelfTestResults& r) {
  return {r.highBandPass, r.lowBandPass, r.attenPass, r.secondaryIFPass, r.preampPass};
}

TEST_F(DeviceHardware, SelfTestJudgesTheCapturedLevelsByTheModelsLimits) {
  struct Case {
    const char* name;
    char family;
    double attenStepDb;
    SelfTestLimits limits;
  };
  const Case cases[] = {
      {"type 2", '2', 5.0, {{-40.7, -39.6, -7.0, -33.2, -30.5}, {-28.7, -27.6, -3.0, -21.2, -10.5}}},
      {"type 4", '3', 10.0, {{-30.0, -35.0, -12.0, -37.0, -47.0}, {-18.0, -23.0, -8.0, -23.0, -33.0}}},
  };
  for (const Case& c : cases) {
    // The silent pass drives levels out of their limits, so the flags are checked for failing as
    // well as for passing.
    for (double amplitude : {0.05, 0.0}) {
      SCOPED_TRACE(std::string(c.name) + (amplitude > 0 ? " with the test tone" : " silent"));
      std::vector<sim::kq::Tone> tones;
      if (amplitude > 0) tones.push_back({140e6, amplitude});
      kq::Device& device = Open(c.family, '1', tones);
      kqSelfTestResults results{};
      // A level outside its limits is reported through its flag; the call itself still succeeds.
      ASSERT_EQ(device.SelfTest(&results), kqNoError);
      const std::vector<double> levels = Levels(results);
      const std::vector<bool> flags = Flags(results);
      for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The expected flag is worked out from the reported level, so no exact level is fixed
        // here. A type 2 step of -5.0 passes as -7 < -5 < -3, while exactly -3.0 would fail.
        EXPECT_EQ(flags[i], c.limits.lower[i] < levels[i] && levels[i] < c.limits.upper[i]) << levels[i];
      }
      if (amplitude > 0) {
        // One more attenuator step takes one step off the level.
        EXPECT_NEAR(results.attenStep, -c.attenStepDb, 0.5);
        EXPECT_TRUE(results.attenPass);
      } else {
        EXPECT_FALSE(results.highBandPass);
      }
      // The test signal is off again at the end.
      const std::vector<Bytes> commands = Commands();
      ASSERT_FALSE(commands.empty());
      EXPECT_EQ(commands.back(), (Bytes{'O', 0}));
      device_.reset();
      units_.clear();
      sim::ftdi::ResetBus();
    }
  }
}

TEST_F(DeviceHardware, SelfTestWithAFailedCaptureReportsIt) {
  kq::Device& device = Open('2', '1', {{140e6, 0.05}});
  // Set after the open, so that it is the self test's captures that get no data; commands still
  // reach the unit.
  Unit().LimitDataBytes(0);
  kqSelfTestResults results{};
  // Starts as true to show that a failed self test clears old results.
  results.highBandPass = true;
  EXPECT_EQ(device.SelfTest(&results), kqUSBCommErr);
  for (bool flag : Flags(results)) EXPECT_FALSE(flag);
  EXPECT_EQ(Commands().back(), (Bytes{'O', 0})) << "the test signal was left on";
}

}  // namespace
}  // namespace kq_test
