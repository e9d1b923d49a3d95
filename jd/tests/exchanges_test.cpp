/*
 * Exercises the JD calls against the simulated JD20 of the JdDeviceTest fixture and compares both
 * ends: the status and outputs the caller gets, and the state the simulator holds afterwards.
 * Calls that must be refused early are checked through an unchanged request count. Faults are
 * armed with InjectFault just before a call, and a plain jdTrigger after it shows that the
 * connection still works.
 */
#include "jd/tests/jd_test_device.h"

#include <functional>

namespace {

using jd_test::JdDeviceTest;
using sim::jd::FaultPlan;
using sim::jd::ReplyFault;
using sim::jd::Request;

TEST_F(JdDeviceTest, OutputAndTriggerReachTheDevice) {
  const int device = Open();
  EXPECT_EQ(jdEnableOutput(device, true), jdNoError);
  EXPECT_TRUE(device_.OutputEnabled());
  // Switching off again shows that the argument reaches the device; a single direction would also
  // pass if the flag were ignored.
  EXPECT_EQ(jdEnableOutput(device, false), jdNoError);
  EXPECT_FALSE(device_.OutputEnabled());

  EXPECT_EQ(jdTrigger(device), jdNoError);
  EXPECT_EQ(jdTrigger(device), jdNoError);
  // Exactly 2: no call is dropped and none is sent twice.
  EXPECT_EQ(device_.TriggerCount(), 2);
}

TEST_F(JdDeviceTest, IdentityIsReadAndWritten) {
  const int device = Open();
  // Set after Open, so the values must come from a read made by the call itself. The four bytes of
  // the firmware number all differ, so a swapped byte order would show.
  device_.SetIdentity(20240117, 0x00010203);
  int serial = 0;
  int firmware = 0;
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError);
  EXPECT_EQ(serial, 20240117);
  EXPECT_EQ(firmware, 0x00010203);

  // This serial has its top bit set. Read back into an int it is -19088744, which is why the
  // comparison below casts to unsigned.
  EXPECT_EQ(jdAdminSetSerialAndFirmware(device, 0xFEDCBA98u, 7), jdNoError);
  EXPECT_EQ(device_.Serial(), 0xFEDCBA98u);
  EXPECT_EQ(device_.Firmware(), 7u);
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError);
  EXPECT_EQ(static_cast<unsigned>(serial), 0xFEDCBA98u);

  // One null pointer is enough for a refusal, even when the other is valid.
  EXPECT_EQ(jdGetSerialAndFirmware(device, nullptr, &firmware), jdNullPtrErr);
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, nullptr), jdNullPtrErr);
}

TEST_F(JdDeviceTest, DirectCodesSendTheirLow16Bits) {
  const int device = Open();
  struct Case {
    int code;
    int onWire;
  };
  // 0x12345 is 74565 and loses its bit 16, leaving 9029 (0x2345); -1 becomes 65535. 40000 goes
  // through unchanged for Vcc too, so the direct set does not apply the limit of 3071 that
  // jdSetVcc keeps to.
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
  // Counted after Open, because opening a device makes requests of its own.
  const int requestsBefore = device_.RequestCount();
  double d = 0;
  int i = 0;
  EXPECT_EQ(jdGetDiagnostics(device, nullptr, &d, &d, &d), jdNullPtrErr);
  EXPECT_EQ(jdGetDiagnostics(device, &d, &d, &d, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminGetRawDiagnostics(device, &i, nullptr, &i, &i), jdNullPtrErr);
  EXPECT_EQ(jdAdminGetRawDiagnostics(device, &i, &i, &i, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminReadCorrections(device, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdAdminHasCorrections(device, nullptr), jdNullPtrErr);
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
}

// Every exchange checks its reply: a corrupted byte, a reply one byte short
// and no reply at all each give jdCommErr, and the next exchange works again.
TEST_F(JdDeviceTest, FaultyRepliesGiveCommErr) {
  const int device = Open();
  int i = 0;
  int serial = 123;
  bool calibrated = false;
  // The same record the device already holds, so a write that fails part way still leaves the
  // fixture's calibration in place for the cases after it.
  JD20CalData record = jd_test::FixtureRecord();
  struct Case {
    const char* what;
    FaultPlan fault;
    std::function<JdStatus()> call;
  };
  // The lambdas capture by reference, so the checks after the loop look at the very variables the
  // failed calls were given.
  const Case cases[] = {
      {"output ack", {Request::kOutput, ReplyFault::kWrongByte}, [&] { return jdEnableOutput(device, true); }},
      {"trigger ack", {Request::kTrigger, ReplyFault::kWrongByte}, [&] { return jdTrigger(device); }},
      {"Vcc ack", {Request::kSetVccCode, ReplyFault::kWrongByte}, [&] { return jdAdminDirectSetVcc(device, 1); }},
      {"Vtune ack", {Request::kSetVtuneCode, ReplyFault::kWrongByte}, [&] { return jdAdminDirectSetVtune(device, 1); }},
      {"select ack", {Request::kSelectChannel, ReplyFault::kWrongByte},
       [&] { return jdAdminGetRawDiagnostics(device, &i, &i, &i, &i); }},
      {"reading letter", {Request::kReadChannel, ReplyFault::kWrongByte},
       [&] { return jdAdminGetRawDiagnostics(device, &i, &i, &i, &i); }},
      {"identity echo", {Request::kReadIdentity, ReplyFault::kWrongByte, -1, 3},
       [&] { return jdGetSerialAndFirmware(device, &serial, &i); }},
      {"identity write echo", {Request::kWriteIdentity, ReplyFault::kWrongByte, -1, 11},
       [&] { return jdAdminSetSerialAndFirmware(device, 1, 2); }},
      {"field read echo", {Request::kReadCalField, ReplyFault::kWrongByte, 0, 2},
       [&] { return jdAdminHasCorrections(device, &calibrated); }},
      {"field write echo", {Request::kWriteCalField, ReplyFault::kWrongByte, 3, 1},
       [&] { return jdAdminWriteCorrections(device, record); }},
      {"field write value", {Request::kWriteCalField, ReplyFault::kWrongByte, 3, 6},
       [&] { return jdAdminWriteCorrections(device, record); }},
      {"short identity", {Request::kReadIdentity, ReplyFault::kShortByOne},
       [&] { return jdGetSerialAndFirmware(device, &serial, &i); }},
      {"short reading", {Request::kReadChannel, ReplyFault::kShortByOne},
       [&] { return jdAdminGetRawDiagnostics(device, &i, &i, &i, &i); }},
      {"silent trigger", {Request::kTrigger, ReplyFault::kSilent}, [&] { return jdTrigger(device); }},
  };
  for (const Case& c : cases) {
    device_.InjectFault(c.fault);
    EXPECT_EQ(c.call(), jdCommErr) << c.what;
    // An armed fault strikes once: even after the trigger cases, this second trigger succeeds.
    EXPECT_EQ(jdTrigger(device), jdNoError) << "after " << c.what;
  }
  EXPECT_EQ(serial, 123);  // never written by a failed read
  // The stored marker is 1, so a failed read that wrote its output would have turned this true.
  EXPECT_FALSE(calibrated);
}

}  // namespace
