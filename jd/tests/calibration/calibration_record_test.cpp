/*
 * Checks how calibration records move between the host and the simulated device, one four-byte
 * field at a time, with the marker as field 0 and the floats as fields 1 to 18. Faults injected at
 * a chosen field, or a NaN in the record, stop a transfer part way, and the tests then compare the
 * fields on either side of that point. They also separate the record stored in the device from the
 * one an open slot converts with.
 */
#include "jd/tests/support/jd_test_device.h"

#include <cmath>
#include <limits>

namespace jd_test {
namespace {

using sim::jd::ReplyFault;
using sim::jd::Request;

// A record unlike the fixture in every field.
JD20CalData OtherRecord() {
  // The -0.0f equals 0.0f as a number but differs in its sign bit, so only a comparison of bytes
  // shows whether it survived the transfer.
  return JD20CalData{1,
                     {0.75f, 3.5f, 4.75f, 8.5f, 9.75f, 15.5f},
                     {-1.5f, 29.0f},
                     {700.0f, 3500.0f, 4700.0f, 8500.0f, 9700.0f, 15500.0f},
                     {-0.0f, 1000.0f},
                     {-20.0f, 120.0f}};
}

float FieldValue(const JD20CalData& record, int field) {
  float value = 0;
  // Field 0 is the integer marker, so this is meaningful only for fields 1 to 18; field 17, for
  // example, is read from byte 68.
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + 4 * field, 4);
  return value;
}

TEST_F(JdDeviceTest, CorrectionsAreReadFieldByField) {
  const int device = Open();
  JD20CalData record{};
  EXPECT_EQ(jdAdminReadCorrections(device, &record), jdNoError);
  EXPECT_TRUE(SameBytes(record, FixtureRecord()));
}

TEST_F(JdDeviceTest, ReadFailureAtField9KeepsFieldsReadAndPresetsTheRest) {
  const int device = Open();
  device_.InjectFault({Request::kReadCalField, ReplyFault::kWrongByte, 9, 2});
  JD20CalData record{};
  EXPECT_EQ(jdAdminReadCorrections(device, &record), jdCommErr);

  const JD20CalData fixture = FixtureRecord();
  EXPECT_EQ(record.marker, 1);
  for (int field = 1; field <= 8; ++field) {
    EXPECT_EQ(FieldValue(record, field), FieldValue(fixture, field)) << field;
  }
  for (int field = 9; field <= 18; ++field) {
    // Field 9, whose reply was damaged, holds its preset like the fields never reached: 1 for odd
    // fields, 0 for even ones.
    EXPECT_EQ(FieldValue(record, field), field % 2 == 1 ? 1.0f : 0.0f) << field;
  }
}

TEST_F(JdDeviceTest, WrittenCorrectionsReachOnlyTheDevice) {
  const int device = Open();
  EXPECT_EQ(jdAdminWriteCorrections(device, OtherRecord()), jdNoError);
  EXPECT_TRUE(SameBytes(StoredRecord(device_), OtherRecord()));

  // The open slot still converts with the record it read at open.
  ASSERT_EQ(jdSetVcc(device, 4.5), jdNoError);
  EXPECT_EQ(device_.VccCode(), 1216);
}

TEST_F(JdDeviceTest, NaNFieldFailsTheWriteAtThatField) {
  const int device = Open();
  JD20CalData record = OtherRecord();
  // vccVolts starts at field 1, after the marker, so index 4 is field 5.
  record.vccVolts[4] = std::numeric_limits<float>::quiet_NaN();  // field 5
  EXPECT_EQ(jdAdminWriteCorrections(device, record), jdCommErr);

  const JD20CalData stored = StoredRecord(device_);
  const JD20CalData fixture = FixtureRecord();
  EXPECT_EQ(stored.marker, 1);
  for (int field = 1; field <= 4; ++field) {
    EXPECT_EQ(FieldValue(stored, field), FieldValue(record, field)) << field;
  }
  EXPECT_TRUE(std::isnan(FieldValue(stored, 5)));  // sent, but its echo cannot match
  // The write stops at the first failure, which leaves the device with a mixed record: new values
  // up to field 4, NaN in field 5, old values from field 6.
  for (int field = 6; field <= 18; ++field) {
    EXPECT_EQ(FieldValue(stored, field), FieldValue(fixture, field)) << field;
  }
}

TEST_F(JdDeviceTest, HasCorrectionsIsTrueOnlyForMarker1) {
  const int device = Open();
  struct Case {
    std::uint32_t marker;
    bool calibrated;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{0xFFFFFFFF, false}}) {
    // The marker changes while the slot stays open, so the right answer has to come from the
    // device and not from what was read at open.
    device_.SetCalibrationField(0, c.marker);
    // Starting from the opposite answer makes a call that reports success without writing its
    // output fail.
    bool calibrated = !c.calibrated;
    EXPECT_EQ(jdAdminHasCorrections(device, &calibrated), jdNoError);
    EXPECT_EQ(calibrated, c.calibrated) << c.marker;
  }
}

TEST_F(JdDeviceTest, RecordReadPartWayAtOpenLeavesTheDeviceUncalibrated) {
  // The fault is set before the open, which reads the marker intact and then fails at field 5.
  // Unlike a failed marker read, this does not fail the open.
  device_.InjectFault({Request::kReadCalField, ReplyFault::kWrongByte, 5, 0});
  device_.SetMonitorReading(4, 5000);
  const int device = Open();

  EXPECT_EQ(jdSetVcc(device, 5.0), jdNotCalibratedErr);
  EXPECT_EQ(jdSetVtune(device, 5.0), jdNotCalibratedErr);
  double d1 = 0;
  double d2 = 0;
  double d3 = 0;
  double d4 = 0;
  EXPECT_EQ(jdGetDiagnostics(device, &d1, &d2, &d3, &d4), jdNoError);
  // Diagnostics still succeed without a calibration; NaN marks these two values as unavailable.
  // NaN equals nothing, itself included, hence isnan.
  EXPECT_TRUE(std::isnan(d3));
  EXPECT_TRUE(std::isnan(d4));
}

}  // namespace
}  // namespace jd_test
