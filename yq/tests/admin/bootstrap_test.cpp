// yqBootStrap against the simulated bus: it takes the first unit waiting in
// its boot program, and only for a sound FX3 image file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "yq/core/yq_api.h"
#include "yq/tests/transport/unit_fixture.h"
#include "instrument/tests/support/fx3_image.h"

namespace yq::testing {
namespace {

using sim::yq::Program;

// Ties each test's boot handle to the fixture's life and writes the image files the tests hand
// over by path.
class BootStrapTest : public UnitTest {
 protected:
  // Handle 0 is closed before the base fixture is torn down, because a test may end still holding
  // its unit. The result is ignored, since a test may also have closed the handle itself.
  void TearDown() override {
    yqBootCloseDevice(0);
    UnitTest::TearDown();
  }

  // The stream closes when the function returns, so the file is complete before a caller uses its
  // path.
  std::string WriteImage(const std::string& name, const Image& bytes) const {
    const std::filesystem::path path = dataFolder_.Path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Sections {1, 2, 3}: the checksum word 6 makes the image sound.
  std::string GoodImage() const { return WriteImage("fx3.img", maint_test::Fx3Image({{1, 2, 3}}, 6, 8192)); }
};

TEST_F(BootStrapTest, HoldsAUnitInItsBootProgram) {
  const std::string image = GoodImage();
  int handle = -1;
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << "empty bus";

  Plug(Program::kRun, SignedImage(), 11111111);
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << "only a unit in its run program";

  // The serial read back below must be this unit's, not that of the running one plugged in
  // earlier.
  std::shared_ptr<sim::yq::UsbUnit> unit = Plug(Program::kBoot, SignedImage(), kSerial);
  ASSERT_EQ(yqBootStrap(&handle, image.c_str()), yqNoError);
  EXPECT_EQ(handle, 0);
  int serial = 0;
  EXPECT_EQ(yqBootGetSerial(0, &serial), yqNoError);
  EXPECT_EQ(serial, kSerial);
  // While handle 0 is held, a second call reports the limit, not a missing device.
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqMaxDevicesConnectedErr);
  EXPECT_EQ(yqBootCloseDevice(0), yqNoError);
  EXPECT_EQ(unit->Requests().presets, 1) << "let go into its boot program";
}

TEST_F(BootStrapTest, RefusesAnImageTheUnitWouldNotTake) {
  // With a unit waiting throughout, each refusal below comes from the file, not from an empty bus.
  Plug(Program::kBoot);
  // The sections sum to 1 + 2 + 3 = 6, so checksum word 7 is wrong by one; 262145 is one byte more
  // than 256 KiB.
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing file", (dataFolder_.Path() / "none.img").string()},
      {"bad checksum", WriteImage("bad.img", maint_test::Fx3Image({{1, 2, 3}}, 7, 8192))},
      {"no signature", WriteImage("nosig.img", Image(8192, 0))},
      {"larger than the FX3 area", WriteImage("large.img", maint_test::Fx3Image({{1, 2, 3}}, 6, 262145))},
  };
  int handle = -1;
  for (const auto& c : cases) EXPECT_EQ(yqBootStrap(&handle, c.path.c_str()), yqDeviceNotFoundErr) << c.name;
  EXPECT_EQ(yqBootStrap(&handle, nullptr), yqDeviceNotFoundErr) << "null path";
  // The same unit is still taken after all the refusals, and TearDown closes it.
  EXPECT_EQ(yqBootStrap(&handle, GoodImage().c_str()), yqNoError);
}

}  // namespace
}  // namespace yq::testing
