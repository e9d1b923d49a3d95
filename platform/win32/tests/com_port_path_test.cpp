/*
 * Checks the steps from a COM port name to a device: the name gives a number, the number a path,
 * and the path the name shown to a user. A path attached by a test wins over a link in the data
 * folder, which wins over the ttyS numbering. Attached paths are shared by the whole process, so a
 * test that attaches one has to detach it again.
 */
#include "platform/win32/com_port_path.h"

#include "instrument/tests/support/scoped_data_folder.h"
#include "platform/win32/win32_test_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using win32_layer::ComPortDevicePath;
using win32_layer::DeviceNameForUser;
using win32_layer::ParseComPortName;

TEST(ComPortNameTest, AcceptsOnlyTheDevicePathForm) {
  EXPECT_EQ(ParseComPortName(R"(\\.\COM1)"), 1);
  EXPECT_EQ(ParseComPortName(R"(\\.\COM255)"), 255);
  // Leading zeros do not change the decimal value, so 0042 is port 42.
  EXPECT_EQ(ParseComPortName(R"(\\.\COM0042)"), 42);

  // COM1x reads as 1 but leaves text over, COM99999999999 overflows an int, and a sign or space
  // fails the check for a leading digit.
  for (const char* name : {R"(COM1)", R"(\\.\COM)", R"(\\.\COM0)", R"(\\.\COM-1)", R"(\\.\COM+1)",
                           R"(\\.\COM 1)", R"(\\.\COM1x)", R"(\\.\COM1/../../etc/passwd)",
                           R"(\\.\COM99999999999)", R"(\\.\LPT1)", "/dev/ttyS0", ""}) {
    EXPECT_FALSE(ParseComPortName(name).has_value()) << name;
  }
}

// The user's COM port folder decides where it has an entry, the ttyS
// numbering everywhere else.
TEST(ComPortNameTest, PortMapsThroughTheUsersFolderElseToTtySOneLower) {
  const instrument_test::ScopedDataFolder dataFolder;
  const std::filesystem::path links = dataFolder.Path() / "dosdevices";
  std::filesystem::create_directory(links);
  std::filesystem::create_symlink("/dev/ttyUSB0", links / "com3");
  std::filesystem::create_symlink("/nonexistent/ttyACM7", links / "com12");  // unplugged
  std::filesystem::create_symlink("/dev/ttyUSB1", links / "COM4");            // not the name
  // The lookup builds the entry name from the number without padding, so port 5 looks for com5 and
  // falls back to /dev/ttyS4.
  std::filesystem::create_symlink("/dev/ttyUSB2", links / "com05");           // nor this

  struct Case {
    int port;
    std::filesystem::path device;
  };
  for (const Case& c : {Case{1, "/dev/ttyS0"}, Case{3, links / "com3"}, Case{12, links / "com12"},
                        Case{4, "/dev/ttyS3"}, Case{5, "/dev/ttyS4"}, Case{200, "/dev/ttyS199"}}) {
    EXPECT_EQ(ComPortDevicePath(c.port), c.device.string()) << c.port;
  }
}

// A user knows an adapter by its device, not by the links that lead to it; an
// unplugged one by the device the link expects.
TEST(ComPortNameTest, UserSeesTheDeviceALinkLeadsTo) {
  const instrument_test::ScopedDataFolder dataFolder;
  const std::filesystem::path device = dataFolder.Path() / "ttyUSB0";
  std::filesystem::create_directories(device);  // any existing file stands for the device
  std::filesystem::create_symlink(device, dataFolder.Path() / "by-id-adapter");
  // Two links in a row: com3 leads to by-id-adapter, which leads to ttyUSB0, and the name shown
  // must be the last.
  std::filesystem::create_symlink(dataFolder.Path() / "by-id-adapter", dataFolder.Path() / "com3");
  std::filesystem::create_symlink("/nonexistent/ttyACM7", dataFolder.Path() / "com12");

  // The data folder may itself lie behind a link, which resolving com3 would also follow, so the
  // expected name is resolved too.
  const std::string canonical = std::filesystem::canonical(device).string();
  struct Case {
    std::filesystem::path opened;
    std::string shown;
  };
  for (const Case& c : {Case{dataFolder.Path() / "com3", canonical}, Case{device, canonical},
                        Case{dataFolder.Path() / "com12", "/nonexistent/ttyACM7"},
                        Case{"/nonexistent/ttyS9", "/nonexistent/ttyS9"}}) {
    EXPECT_EQ(DeviceNameForUser(c.opened.string()), c.shown) << c.opened;
  }
}

TEST(ComPortNameTest, AttachedPathStandsInUntilDetached) {
  // With no entry for port 4 in this folder, the detached port must return to its ttyS default.
  const instrument_test::ScopedDataFolder dataFolder;
  AttachComPortForTesting(4, "/dev/pts/77");
  EXPECT_EQ(ComPortDevicePath(4), "/dev/pts/77");
  EXPECT_EQ(ComPortDevicePath(5), "/dev/ttyS4");
  AttachComPortForTesting(4, "");
  EXPECT_EQ(ComPortDevicePath(4), "/dev/ttyS3");
}

}  // namespace
