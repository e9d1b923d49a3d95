#include "jd/tests/support/jd_test_device.h"
#include "platform/win32/tests/without_file_access_override.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace jd_test {
namespace {

using sim::jd::ReplyFault;
using sim::jd::Request;

TEST_F(JdDeviceTest, OpenChecksArgumentsBeforeTouchingAPort) {
  int device = 42;
  EXPECT_EQ(jdOpenDevice(999, nullptr), jdNullPtrErr);
  EXPECT_EQ(jdOpenDevice(256, &device), jdInvalidPortErr);
  EXPECT_EQ(jdOpenDevice(-1, &device), jdInvalidPortErr);
  EXPECT_EQ(jdOpenDevice(kMissingPort, &device), jdPortOpenErr);
  EXPECT_EQ(device, 42);
  EXPECT_EQ(device_.RequestCount(), 0);

  // None of the failures took a slot.
  EXPECT_EQ(Open(), 0);
}

TEST_F(JdDeviceTest, OpenReadsTheCalibrationAndTakesSlotsInOrder) {
  sim::jd::SimulatedJd20 second;
  AttachComPortForTesting(6, second.PortPath());

  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(device_.RequestCount(), 20);  // the marker, then 19 fields
  int device = -1;
  EXPECT_EQ(jdOpenDevice(6, &device), jdNoError);
  EXPECT_EQ(device, 1);
  // The port is held while open: a second open of it is refused.
  EXPECT_EQ(jdOpenDevice(kPort, &device), jdPortOpenErr);
  EXPECT_EQ(device, 1);
  AttachComPortForTesting(6, "");
}

// A unit behind a USB serial adapter has no ttyS name; the simulated unit's
// terminal stands for it, reached through the user's link for its port.
TEST_F(JdDeviceTest, OpensAUnitThroughTheUsersComPortLink) {
  sim::jd::SimulatedJd20 adapterUnit;
  adapterUnit.SetIdentity(4711, 3);
  ASSERT_EQ(adapterUnit.PortPath().rfind("/dev/ttyS", 0), std::string::npos);
  LinkComPort(3, adapterUnit.PortPath());

  int device = -1;
  ASSERT_EQ(jdOpenDevice(3, &device), jdNoError);
  int serial = 0;
  int firmware = 0;
  EXPECT_EQ(jdGetSerialAndFirmware(device, &serial, &firmware), jdNoError);
  EXPECT_EQ(serial, 4711);
  EXPECT_EQ(device_.RequestCount(), 0);  // the unit of the fixture's port heard nothing
}

// One status, jdPortOpenErr, has causes a user cures differently; its text
// names the cause of the failure of the calling thread's latest open, and the
// device the port leads to.
TEST_F(JdDeviceTest, PortOpenTextTellsTheCauseAndTheDevice) {
  // Forbidden: the device is there, but this user may not open it (mode 000,
  // opened without root's override of file permissions).
  const std::filesystem::path forbidden = dataFolder_.Path() / "ttyForbidden";
  std::FILE* created = std::fopen(forbidden.c_str(), "w");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  std::filesystem::permissions(forbidden, std::filesystem::perms::none);
  LinkComPort(2, forbidden);
  LinkComPort(4, "/nonexistent/ttyUSB9");  // an adapter unplugged
  // The unit's adapter as a user links it, through the adapter's by-id link:
  // the text names the device behind both links.
  const std::filesystem::path byId = dataFolder_.Path() / "usb-adapter-if00-port0";
  std::filesystem::create_symlink(device_.PortPath(), byId);
  LinkComPort(3, byId);

  std::string forbiddenText;
  win32_test::RunWithoutFileAccessOverride([&forbiddenText] {
    int device = -1;
    EXPECT_EQ(jdOpenDevice(2, &device), jdPortOpenErr);
    forbiddenText = jdGetErrorString(jdPortOpenErr);
  });
  int device = -1;
  EXPECT_EQ(jdOpenDevice(4, &device), jdPortOpenErr);
  const std::string missingText = jdGetErrorString(jdPortOpenErr);
  ASSERT_EQ(jdOpenDevice(3, &device), jdNoError);
  EXPECT_EQ(jdOpenDevice(3, &device), jdPortOpenErr);
  const std::string inUseText = jdGetErrorString(jdPortOpenErr);

  EXPECT_EQ(forbiddenText.rfind("COM port 2 could not be opened: the serial device " +
                                    std::filesystem::canonical(forbidden).string() +
                                    " exists but this user may not open it (permission denied)",
                                0),
            0u)
      << forbiddenText;
  EXPECT_NE(forbiddenText.find("dialout"), std::string::npos) << forbiddenText;
  EXPECT_EQ(missingText.rfind("COM port 4 could not be opened: no serial device at "
                              "/nonexistent/ttyUSB9 (",
                              0),
            0u)
      << missingText;
  EXPECT_EQ(inUseText, "COM port 3 could not be opened: " + device_.PortPath() +
                           " is in use (open in this or another program)");
}

TEST_F(JdDeviceTest, ClosedSlotAnswersInvalidDeviceAndIsNotReused) {
  const int first = Open();
  ASSERT_EQ(jdCloseDevice(first), jdNoError);
  EXPECT_EQ(jdCloseDevice(first), jdInvalidDeviceErr);
  EXPECT_EQ(jdTrigger(first), jdInvalidDeviceErr);

  // The port was released; the reopened device takes the next slot.
  EXPECT_EQ(Open(), first + 1);
  EXPECT_EQ(jdTrigger(first + 1), jdNoError);
}

TEST_F(JdDeviceTest, EveryDeviceCallChecksTheIndexFirst) {
  const int closed = Open();
  ASSERT_EQ(jdCloseDevice(closed), jdNoError);
  const int requestsBefore = device_.RequestCount();

  // Null pointers throughout: the index check must come before the pointer check.
  const std::function<JdStatus(int)> calls[] = {
      [](int d) { return jdCloseDevice(d); },
      [](int d) { return jdEnableOutput(d, true); },
      [](int d) { return jdSetVcc(d, 5.0); },
      [](int d) { return jdSetVtune(d, 5.0); },
      [](int d) { return jdTrigger(d); },
      [](int d) { return jdGetDiagnostics(d, nullptr, nullptr, nullptr, nullptr); },
      [](int d) { return jdGetSerialAndFirmware(d, nullptr, nullptr); },
      [](int d) { return jdAdminDirectSetVcc(d, 100); },
      [](int d) { return jdAdminDirectSetVtune(d, 100); },
      [](int d) { return jdAdminGetRawDiagnostics(d, nullptr, nullptr, nullptr, nullptr); },
      [](int d) { return jdAdminSetSerialAndFirmware(d, 1, 2); },
      [](int d) { return jdAdminReadCorrections(d, nullptr); },
      [](int d) { return jdAdminWriteCorrections(d, FixtureRecord()); },
      [](int d) { return jdAdminHasCorrections(d, nullptr); },
  };
  for (const int index : {closed, closed + 1, -1, 8, 1 << 30}) {
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      EXPECT_EQ(calls[i](index), jdInvalidDeviceErr) << "call " << i << ", index " << index;
    }
  }
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
  EXPECT_TRUE(waits_.empty());
}

TEST_F(JdDeviceTest, EightOpensPerLoadThenNoPortIsTouched) {
  for (int slot = 0; slot < 8; ++slot) {
    ASSERT_EQ(Open(), slot);
    ASSERT_EQ(jdCloseDevice(slot), jdNoError);
  }
  const int requestsBefore = device_.RequestCount();
  int device = 42;
  EXPECT_EQ(jdOpenDevice(kPort, &device), jdInvalidDeviceErr);
  // A missing port would answer jdPortOpenErr if it were tried.
  EXPECT_EQ(jdOpenDevice(kMissingPort, &device), jdInvalidDeviceErr);
  EXPECT_EQ(device, 42);
  EXPECT_EQ(device_.RequestCount(), requestsBefore);
}

TEST_F(JdDeviceTest, FailedMarkerQueryReleasesThePortAndTheSlot) {
  device_.InjectFault({Request::kReadCalField, ReplyFault::kWrongByte, 0, 2});
  int device = 42;
  EXPECT_EQ(jdOpenDevice(kPort, &device), jdCommErr);
  EXPECT_EQ(device, 42);
  EXPECT_EQ(jdTrigger(0), jdInvalidDeviceErr);

  // Were the port still held, this open would fail with jdPortOpenErr.
  EXPECT_EQ(Open(), 0);
}

TEST_F(JdDeviceTest, SilentDeviceAtOpenTimesOutNamingItsDevice) {
  device_.InjectFault({Request::kReadCalField, ReplyFault::kSilent, 0});
  int device = 42;
  EXPECT_EQ(jdOpenDevice(kPort, &device), jdCommErr);
  EXPECT_EQ(jdGetErrorString(jdCommErr),
            "Communication with the device failed: no reply within 1 s from " + device_.PortPath());
  EXPECT_EQ(Open(), 0);
}

}  // namespace
}  // namespace jd_test
