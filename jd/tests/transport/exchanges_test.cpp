/*
 * Checks the request and reply exchanges behind the JD calls against the simulated JD20, first
 * with proper replies, then with damaged, short, missing, late ones and ones behind a stray byte.
 * A fault is armed through InjectFault, an ordinary call runs into it, and later calls show that
 * the connection recovered. FaultyReplyTest runs its failures as separate parameterized tests,
 * with small adapters bringing calls of different signatures to one shape. The stray-byte and
 * late-reply tests loop over their cases inside one test, so there the cases also follow on from
 * each other's state.
 */
#include "jd/tests/support/jd_test_device.h"

#include <algorithm>
#include <functional>
#include <string>

namespace jd_test {
namespace {

using sim::jd::FaultPlan;
using sim::jd::ReplyFault;
using sim::jd::Request;

TEST_F(JdDeviceTest, OutputAndTriggerReachTheDevice) {
  const int device = Open();
  EXPECT_EQ(jdEnableOutput(device, true), jdNoError);
  EXPECT_TRUE(device_.OutputEnabled());
  // The device must follow both values of the flag, so a call that always switched on would fail
  // here.
  EXPECT_EQ(jdEnableOutput(device, false), jdNoError);
  EXPECT_FALSE(device_.OutputEnabled());

  EXPECT_EQ(jdTrigger(device), jdNoError);
  EXPECT_EQ(jdTrigger(device), jdNoError);
  EXPECT_EQ(device_.TriggerCount(), 2);
}

TEST_F(JdDeviceTest, IdentityIsReadAndWritten) {
  const int device = Open();
  // The identity changes only after Open, so a value remembered from opening could not pass.
  device_.SetIdentity(20240117, 0x00010203);
  int serial = 0;
  int firmware = 0;
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError);
  EXPECT_EQ(serial, 20240117);
  EXPECT_EQ(firmware, 0x00010203);

  // Above the largest int: the serial must keep all 32 bits on its way out and back, although the
  // read delivers it as the negative int -19088744.
  EXPECT_EQ(jdAdminSetSerialAndFirmware(device, 0xFEDCBA98u, 7), jdNoError);
  EXPECT_EQ(device_.Serial(), 0xFEDCBA98u);
  EXPECT_EQ(device_.Firmware(), 7u);
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError);
  EXPECT_EQ(static_cast<unsigned>(serial), 0xFEDCBA98u);

  EXPECT_EQ(jdGetSerialAndFirmware(device, nullptr, &firmware), jdNullPtrErr);
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, nullptr), jdNullPtrErr);
}

TEST_F(JdDeviceTest, DirectCodesSendTheirLow16Bits) {
  const int device = Open();
  struct Case {
    int code;
    int onWire;
  };
  // 3071 is the highest code jdSetVcc gives, yet 40000 must arrive unchanged on both outputs:
  // direct codes are cut to 16 bits but not limited. 0x12345 minus 0x10000 gives 0x2345.
  for (const Case c : {Case{0, 0}, Case{3071, 3071}, Case{40000, 40000}, Case{0x12345, 0x2345},
                       Case{-1, 0xFFFF}}) {
    EXPECT_EQ(jdAdminDirectSetVcc(device, c.code), jdNoError);
    EXPECT_EQ(device_.VccCode(), c.onWire) << c.code;
    EXPECT_EQ(jdAdminDirectSetVtune(device, c.code), jdNoError);
    EXPECT_EQ(device_.VtuneCode(), c.onWire) << c.code;
  }
  EXPECT_TRUE(waits_.empty());  // the direct set makes no settle wait
}

TEST_F(JdDeviceTest, NullOutputPointersAreRefusedWithoutAnExchange) {
  const int device = Open();
  // Opening already reads from the device, so the count starts after it.
  const int requestsBefore = device_.RequestCount();
  double d = 0;
  int i = 0;
  // The null moves between first, second and last position, so checking only one of the pointers
  // would not be enough.
  EXPECT_EQ(jdGetDiagnostics(device, nullptr, &d, &d, &d), jdNullPtrErr);
  EXPECT_EQ(jdGetDiagnostics(device, &d, &d, &d, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminGetRawDiagnostics(device, &i, nullptr, &i, &i), jdNullPtrErr);
  EXPECT_EQ(jdAdminGetRawDiagnostics(device, &i, &i, &i, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminReadCorrections(device, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminHasCorrections(device, nullptr), jdNullPtrErr);
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
}

// Every exchange checks its reply: a corrupted byte, a reply one byte short
// and no reply at all each give jdCommErr, write no output, and the next
// exchange works again; the text of jdCommErr names the failure and the
// device. A damaged reply may be noise ahead of the real one, so most cases
// wait out the port's time-out: one process per case keeps the waits side by
// side.
constexpr char kNoMatch[] = "the reply from <device> did not match the request";
// Expected when part of the reply arrived; a device that sends nothing at all gives kNoReply
// instead.
constexpr char kShort[] = "the reply from <device> stopped short (the rest did not come within 1 s)";
constexpr char kNoReply[] = "no reply within 1 s from <device>";

// One parameter of FaultyReplyTest: the fault to arm, the call that meets it and the text expected
// afterwards. The description also becomes the test's name, so it must be unique and hold only
// letters, digits, underscores and spaces.
struct FaultyReply {
  const char* what;
  FaultPlan fault;
  // A plain function pointer, so an entry is either a named function or a lambda without captures,
  // and all it works on comes in through the two arguments. Calls that read nothing ignore the
  // output.
  JdStatus (*call)(int device, int* output);
  const char* failure;  // what the text says failed, <device> standing for the port's device
};

// GoogleTest builds a new fixture for each parameter, so every case starts with its own simulator,
// calibration and connection.
class FaultyReplyTest : public JdDeviceTest, public ::testing::WithParamInterface<FaultyReply> {};

TEST_P(FaultyReplyTest, GivesCommErrWritesNoOutputAndTellsWhatFailed) {
  const int device = Open();
  // A starting value that must survive the failed call.
  int output = 123;
  device_.InjectFault(GetParam().fault);
  EXPECT_EQ(GetParam().call(device, &output), jdCommErr);
  EXPECT_EQ(output, 123);
  std::string failure = GetParam().failure;
  // 8 is the length of the placeholder, brackets included. Every failure text must contain it,
  // since replace throws when find comes back empty-handed.
  failure.replace(failure.find("<device>"), 8, device_.PortPath());
  // jdGetErrorString takes a status but no device, so the details come from what the library
  // remembers of the failure; they are read before another call is made.
  EXPECT_EQ(jdGetErrorString(jdCommErr),
            "Communication with the device failed: " + failure);
  // Sent without a new fault, this shows both that the fault struck once and that nothing of the
  // bad reply upsets the next exchange.
  EXPECT_EQ(jdTrigger(device), jdNoError);
}

// The serial pointer goes straight to the library, so a write on failure would replace the 123 in
// the test. The firmware number is not looked at.
JdStatus ReadIdentity(int device, int* serial) {
  int firmware = 0;
  return jdGetSerialAndFirmware(device, serial, &firmware);
}

// Only the first output is watched; the other three can share a variable because their values are
// not used.
JdStatus ReadRawDiagnostics(int device, int* ch1) {
  int other = 0;
  return jdAdminGetRawDiagnostics(device, ch1, &other, &other, &other);
}

JdStatus ReadMarker(int device, int* calibrated) {
  bool flag = false;
  const JdStatus status = jdAdminHasCorrections(device, &flag);
  // Copying without this condition would put a 0 over the caller's 123 after a failed read and
  // make the test fail.
  if (status == jdNoError) {
    *calibrated = flag;
  }
  return status;
}

// Writes back the record SetUp stored, so there is no output to watch and the device's calibration
// keeps its values wherever the write stops.
JdStatus WriteRecord(int device, int*) { return jdAdminWriteCorrections(device, FixtureRecord()); }

// The kind of fault decides the text: a wrong byte gives kNoMatch, a reply one byte short gives
// kShort, and silence gives kNoReply.
INSTANTIATE_TEST_SUITE_P(
    EveryExchange, FaultyReplyTest,
    ::testing::Values(
        FaultyReply{"output ack", {Request::kOutput, ReplyFault::kWrongByte},
                    [](int device, int*) { return jdEnableOutput(device, true); }, kNoMatch},
        FaultyReply{"trigger ack", {Request::kTrigger, ReplyFault::kWrongByte},
                    [](int device, int*) { return jdTrigger(device); }, kNoMatch},
        FaultyReply{"Vcc ack", {Request::kSetVccCode, ReplyFault::kWrongByte},
                    [](int device, int*) { return jdAdminDirectSetVcc(device, 1); }, kNoMatch},
        FaultyReply{"Vtune ack", {Request::kSetVtuneCode, ReplyFault::kWrongByte},
                    [](int device, int*) { return jdAdminDirectSetVtune(device, 1); }, kNoMatch},
        FaultyReply{"select ack", {Request::kSelectChannel, ReplyFault::kWrongByte}, ReadRawDiagnostics,
                    kNoMatch},
        FaultyReply{"reading letter", {Request::kReadChannel, ReplyFault::kWrongByte}, ReadRawDiagnostics,
                    kNoMatch},
        FaultyReply{"identity echo", {Request::kReadIdentity, ReplyFault::kWrongByte, -1, 3}, ReadIdentity,
                    kNoMatch},
        FaultyReply{"identity write echo", {Request::kWriteIdentity, ReplyFault::kWrongByte, -1, 11},
                    [](int device, int*) { return jdAdminSetSerialAndFirmware(device, 1, 2); }, kNoMatch},
        FaultyReply{"field read echo", {Request::kReadCalField, ReplyFault::kWrongByte, 0, 2}, ReadMarker,
                    kNoMatch},
        FaultyReply{"field write echo", {Request::kWriteCalField, ReplyFault::kWrongByte, 3, 1}, WriteRecord,
                    kNoMatch},
        FaultyReply{"field write value", {Request::kWriteCalField, ReplyFault::kWrongByte, 3, 6},
                    WriteRecord, kNoMatch},
        FaultyReply{"short identity", {Request::kReadIdentity, ReplyFault::kShortByOne}, ReadIdentity,
                    kShort},
        FaultyReply{"short reading", {Request::kReadChannel, ReplyFault::kShortByOne}, ReadRawDiagnostics,
                    kShort},
        FaultyReply{"silent trigger", {Request::kTrigger, ReplyFault::kSilent},
                    [](int device, int*) { return jdTrigger(device); }, kNoReply}),
    [](const ::testing::TestParamInfo<FaultyReply>& info) {
      // GoogleTest accepts no spaces in parameter names, so "Vcc ack" becomes "Vcc_ack".
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Line noise ahead of a reply (here a 0x00, as a unit powering up sends) is
// skipped: the exchange finds its reply behind it and succeeds.
TEST_F(JdDeviceTest, StrayByteAheadOfAReplyIsSkipped) {
  const int device = Open();
  device_.SetIdentity(4242, 17);
  // A single channel gets a known reading, which must come out in the second output, as the order
  // is 1, 3, 4, 2.
  device_.SetMonitorReading(3, 777);
  int serial = 0;
  int firmware = 0;
  int ch1 = 0, ch3 = 0, ch4 = 0, ch2 = 0;
  bool calibrated = false;
  // Zeroed, so that matching the fixture record at the end proves the read filled it.
  JD20CalData record{};
  struct Case {
    const char* what;
    // Names the exchange that gets the stray byte. The select and reading cases make the same
    // call, which does both kinds of exchange, and differ only here.
    Request request;
    std::function<JdStatus()> call;
  };
  // The identity and field writes store what the device already holds, so the reads give the same
  // values before and after them.
  const Case cases[] = {
      {"output", Request::kOutput, [&] { return jdEnableOutput(device, true); }},
      {"trigger", Request::kTrigger, [&] { return jdTrigger(device); }},
      {"Vcc", Request::kSetVccCode, [&] { return jdAdminDirectSetVcc(device, 300); }},
      {"Vtune", Request::kSetVtuneCode, [&] { return jdAdminDirectSetVtune(device, 9000); }},
      {"select", Request::kSelectChannel, [&] { return jdAdminGetRawDiagnostics(device, &ch1, &ch3, &ch4, &ch2); }},
      {"reading", Request::kReadChannel, [&] { return jdAdminGetRawDiagnostics(device, &ch1, &ch3, &ch4, &ch2); }},
      {"identity", Request::kReadIdentity, [&] { return jdGetSerialAndFirmware(device, &serial, &firmware); }},
      {"identity write", Request::kWriteIdentity, [&] { return jdAdminSetSerialAndFirmware(device, 4242, 17); }},
      {"field read", Request::kReadCalField, [&] { return jdAdminReadCorrections(device, &record); }},
      {"field write", Request::kWriteCalField, [&] { return jdAdminWriteCorrections(device, FixtureRecord()); }},
      {"marker read", Request::kReadCalField, [&] { return jdAdminHasCorrections(device, &calibrated); }},
  };
  for (const Case& c : cases) {
    device_.InjectFault({c.request, ReplyFault::kLeadingZero});
    EXPECT_EQ(c.call(), jdNoError) << c.what;
    EXPECT_EQ(jdTrigger(device), jdNoError) << "after " << c.what;
  }
  // A status of jdNoError would not reveal a reply read one byte out of step; the values
  // themselves do.
  EXPECT_TRUE(device_.OutputEnabled());
  EXPECT_EQ(device_.VccCode(), 300);
  EXPECT_EQ(device_.VtuneCode(), 9000);
  EXPECT_EQ(ch3, 777);
  EXPECT_EQ(serial, 4242);
  EXPECT_EQ(firmware, 17);
  EXPECT_TRUE(SameBytes(record, FixtureRecord()));
  EXPECT_TRUE(calibrated);
}

// A reply that comes after its exchange gave up fails that exchange alone:
// whether it arrives before the next request or together with the next reply,
// the exchanges after it read their own replies, and a reopen works too.
TEST_F(JdDeviceTest, LateReplyFailsOnlyItsOwnExchange) {
  device_.SetIdentity(31337, 5);
  int device = Open();
  int serial = 0;
  int firmware = 0;
  // Without arrivesBeforeNextRequest the held-back reply comes together with the next one; with
  // it, SendLateReply delivers it while no exchange is under way. The reopen flag puts a close and
  // a new open between the failure and the next read.
  struct Case {
    const char* what;
    FaultPlan fault;
    bool arrivesBeforeNextRequest;
    bool reopen;
  };
  const Case cases[] = {
      {"identity, then the next request", {Request::kReadIdentity, ReplyFault::kLate}, false, false},
      {"identity, before the next request", {Request::kReadIdentity, ReplyFault::kLate}, true, false},
      {"field, then the next request", {Request::kReadCalField, ReplyFault::kLate, 4}, false, false},
      {"field, then a reopen", {Request::kReadCalField, ReplyFault::kLate, 4}, false, true},
  };
  for (const Case& c : cases) {
    device_.InjectFault(c.fault);
    JD20CalData record{};
    // The fault's request selects the call, so that the call really makes the exchange whose reply
    // is held back.
    const JdStatus failed = c.fault.request == Request::kReadIdentity
                                ? jdGetSerialAndFirmware(device, &serial, &firmware)
                                : jdAdminReadCorrections(device, &record);
    EXPECT_EQ(failed, jdCommErr) << c.what;
    if (c.arrivesBeforeNextRequest) {
      device_.SendLateReply();
    }
    if (c.reopen) {
      // Opening reads the calibration marker, so after a reopen the leftover reply meets that
      // exchange first. The new device number replaces the closed one for the remaining calls.
      ASSERT_EQ(jdCloseDevice(device), jdNoError);
      device = Open();
    }
    // In the field cases this repeats the kind of request that failed, so a late reply could pass
    // for a current one; comparing the whole record would expose a value taken from the wrong
    // exchange.
    EXPECT_EQ(jdAdminReadCorrections(device, &record), jdNoError) << c.what;
    EXPECT_TRUE(SameBytes(record, FixtureRecord())) << c.what;
    // Cleared so that 31337 must come from this read and not from an earlier case.
    serial = 0;
    EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError) << c.what;
    EXPECT_EQ(serial, 31337) << c.what;
    EXPECT_EQ(jdTrigger(device), jdNoError) << c.what;
  }
}

}  // namespace
}  // namespace jd_test
