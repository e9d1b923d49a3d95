#pragma once

// The checks every library's open gets against a unit it may not drive: one
// that another program holds, and one that this user may not open. Each
// library's tests describe its open exports (OpenExports) and what they can
// do to the simulated unit (UnitFaults), then run the checks, so that every
// library is held to the same behaviour through its own exports.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace instrument_test {

// A library's open as its exports show it.
struct OpenExports {
  // The status of an open that cannot proceed, and its text when there is
  // nothing more to tell.
  int failure = 0;
  std::string plainText;
  // Opens the unit of `serial`: the status, and on success the device number.
  std::function<int(int serial, int* device)> open;
  // Closes a device number: the status.
  std::function<int(int device)> close;
  // The library's error-string function.
  std::function<std::string(int status)> text;
};

// What a test can do to the simulated unit of `serial`.
struct UnitFaults {
  int serial = 0;
  // Another program holds the unit (true), or lets go of it (false).
  std::function<void(bool)> claimedByAnotherProgram;
  // What reached the unit from this process while the other program held it;
  // empty where the boundary lets nothing reach a unit that is not open.
  std::function<int()> writesWhileClaimed;
  // This user may not open the unit (true), or may again (false).
  std::function<void(bool)> accessDenied;
};

// A library's exports that open by serial number, close and give a status's
// text, whatever its status type.
template <typename Status>
OpenExports ExportsOf(Status failure, std::string plainText, Status (*open)(int*, int), Status (*close)(int),
                      const char* (*text)(Status)) {
  OpenExports exports;
  exports.failure = failure;
  exports.plainText = std::move(plainText);
  exports.open = [open](int serial, int* device) { return static_cast<int>(open(device, serial)); };
  exports.close = [close](int device) { return static_cast<int>(close(device)); };
  exports.text = [text](int status) { return std::string(text(static_cast<Status>(status))); };
  return exports;
}

// A device number that names no device in any library.
inline constexpr int kNoDevice = -1;

inline bool Tells(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// Opens the unit of `serial`, which must fail with the open-failure status:
// that status's text.
inline std::string TextOfFailedOpen(const OpenExports& exports, int serial) {
  int device = kNoDevice;
  EXPECT_EQ(exports.open(serial, &device), exports.failure);
  return exports.text(exports.failure);
}

// What an open met is told after that open only: a later call (a close of a
// device number that names nothing) leaves the plain text.
inline void ExpectPlainTextAfterALaterCall(const OpenExports& exports) {
  exports.close(kNoDevice);
  EXPECT_EQ(exports.text(exports.failure), exports.plainText) << "told after a later call";
}

// The open is refused with the library's open-failure status and a text that
// says why, before anything is sent to the unit; any later call leaves a
// plain text; once the other program lets go, the unit opens.
inline void ExpectRefusedWhileAnotherProgramHoldsIt(const OpenExports& exports, const UnitFaults& unit) {
  unit.claimedByAnotherProgram(true);
  const std::string text = TextOfFailedOpen(exports, unit.serial);
  EXPECT_TRUE(Tells(text, "in use by another program")) << text;
  if (unit.writesWhileClaimed) {
    EXPECT_EQ(unit.writesWhileClaimed(), 0) << "nothing may reach a unit before it is claimed";
  }
  ExpectPlainTextAfterALaterCall(exports);

  unit.claimedByAnotherProgram(false);
  int device = kNoDevice;
  ASSERT_GE(exports.open(unit.serial, &device), 0) << "the unit opens once the other program lets go";
  EXPECT_EQ(exports.close(device), 0);
}

// The open fails with the library's open-failure status and a text that
// points at the udev rules, for that open only: any later call, a bad device
// number's close among them, leaves a plain text; so does an open that finds
// no unit once this user may open it again.
inline void ExpectPermissionToldOnlyAfterTheOpenThatMetIt(const OpenExports& exports, const UnitFaults& unit) {
  unit.accessDenied(true);
  const std::string text = TextOfFailedOpen(exports, unit.serial);
  EXPECT_TRUE(Tells(text, "permission denied")) << text;
  EXPECT_TRUE(Tells(text, "udev rules")) << text;
  EXPECT_TRUE(Tells(text, "\"Permissions\"")) << text;
  ExpectPlainTextAfterALaterCall(exports);

  unit.accessDenied(false);
  int device = kNoDevice;
  ASSERT_GE(exports.open(unit.serial, &device), 0);
  EXPECT_EQ(TextOfFailedOpen(exports, unit.serial + 1), exports.plainText) << "no unit of that serial";
  EXPECT_EQ(exports.close(device), 0);
}

}  // namespace instrument_test
