#include "platform/win32/com_port_path.h"

#include "platform/win32/win32_test_hooks.h"

#include <gtest/gtest.h>

namespace {

using win32_layer::ComPortDevicePath;
using win32_layer::ParseComPortName;

TEST(ComPortNameTest, AcceptsOnlyTheDevicePathForm) {
  EXPECT_EQ(ParseComPortName(R"(\\.\COM1)"), 1);
  EXPECT_EQ(ParseComPortName(R"(\\.\COM255)"), 255);
  EXPECT_EQ(ParseComPortName(R"(\\.\COM0042)"), 42);

  for (const char* name : {R"(COM1)", R"(\\.\COM)", R"(\\.\COM0)", R"(\\.\COM-1)", R"(\\.\COM+1)",
                           R"(\\.\COM 1)", R"(\\.\COM1x)", R"(\\.\COM1/../../etc/passwd)",
                           R"(\\.\COM99999999999)", R"(\\.\LPT1)", "/dev/ttyS0", ""}) {
    EXPECT_FALSE(ParseComPortName(name).has_value()) << name;
  }
}

TEST(ComPortNameTest, PortNumberMapsToTtySOneLower) {
  EXPECT_EQ(ComPortDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(ComPortDevicePath(12), "/dev/ttyS11");
}

TEST(ComPortNameTest, AttachedPathStandsInUntilDetached) {
  AttachComPortForTesting(4, "/dev/pts/77");
  EXPECT_EQ(ComPortDevicePath(4), "/dev/pts/77");
  EXPECT_EQ(ComPortDevicePath(5), "/dev/ttyS4");
  AttachComPortForTesting(4, "");
  EXPECT_EQ(ComPortDevicePath(4), "/dev/ttyS3");
}

}  // namespace
