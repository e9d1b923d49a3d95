// yqBootStrap against the simulated bus: a unit waiting in its USB chip's own
// boot loader takes the sections of a sound FX3 image into the chip's RAM,
// starts at the image's entry point and is held in the boot program it comes
// back with. No such unit, a refused load or a unit that never comes back is
// "not found"; a unit already running a program is never taken.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "yq/core/yq_api.h"
#include "yq/tests/transport/unit_fixture.h"
#include "instrument/tests/support/fx3_image.h"

namespace yq_test {
namespace {

using sim::yq::Program;

constexpr uint32_t kCodeAddress = 0x40000000;
constexpr uint32_t kDataAddress = 0x40080000;
constexpr uint32_t kEntry = 0x40000100;

// 1500 words: more than one loader request holds.
std::vector<uint32_t> CodeWords() {
  std::vector<uint32_t> words(1500);
  std::iota(words.begin(), words.end(), 0x12340000u);
  return words;
}
const std::vector<uint32_t> kDataWords = {0xDEADBEEF, 7, 0x01020304};

class BootStrapTest : public UnitTest {
 protected:
  void TearDown() override {
    yqBootCloseDevice(0);
    UnitTest::TearDown();
  }

  std::string WriteImage(const std::string& name, const Image& bytes) const {
    const std::filesystem::path path = dataFolder_.Path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::string GoodImage() const {
    return WriteImage("fx3.img", instrument_test::SoundFx3Image({{kCodeAddress, CodeWords()}, {kDataAddress, kDataWords}},
                                                           kEntry, 8192));
  }

  static bool Held() {
    int serial = 0;
    return yqBootGetSerial(0, &serial) == yqNoError;
  }
};

TEST_F(BootStrapTest, LoadsTheImageIntoTheChipAndHoldsTheBootProgram) {
  const std::string image = GoodImage();
  std::shared_ptr<sim::yq::UsbUnit> unit = Plug(Program::kChipLoader);
  int handle = -1;
  ASSERT_EQ(yqBootStrap(&handle, image.c_str()), yqNoError);
  EXPECT_EQ(handle, 0);

  const std::vector<uint8_t> code = instrument_test::BytesOf(CodeWords());
  EXPECT_EQ(unit->LoaderRam(kCodeAddress, code.size()), code);
  const std::vector<uint8_t> data = instrument_test::BytesOf(kDataWords);
  EXPECT_EQ(unit->LoaderRam(kDataAddress, data.size()), data);
  EXPECT_EQ(unit->LoaderWrites(), 3) << "6000 bytes in two requests, then 12";
  EXPECT_EQ(unit->LoaderStartedAt(), kEntry);
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);

  int serial = 0;
  EXPECT_EQ(yqBootGetSerial(0, &serial), yqNoError);
  EXPECT_EQ(serial, kSerial);
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqMaxDevicesConnectedErr);
  EXPECT_EQ(yqBootCloseDevice(0), yqNoError);
  EXPECT_EQ(unit->Requests().presets, 1) << "let go into its boot program";
}

// Only a chip in its own loader is bootstrapped: a unit that already runs one
// of its programs was not loaded, so holding it would report a load that did
// not happen.
TEST_F(BootStrapTest, WithoutAUnitInTheChipLoaderNothingIsHeld) {
  const std::string image = GoodImage();
  int handle = -1;
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << "empty bus";
  for (const Program program : {Program::kBoot, Program::kRun}) {
    std::shared_ptr<sim::yq::UsbUnit> unit = Plug(program);
    handle = -1;
    EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << static_cast<int>(program);
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(Held());
    EXPECT_EQ(unit->RunningProgram(), program) << "left as it was";
    sim::usb::Bus::UnplugAll();
  }
}

TEST_F(BootStrapTest, RefusesAnImageTheChipWouldNotRunOrALoadThatFails) {
  std::shared_ptr<sim::yq::UsbUnit> unit = Plug(Program::kChipLoader);
  Image longerThanTheFile = instrument_test::SoundFx3Image({{kCodeAddress, CodeWords()}}, kEntry);
  longerThanTheFile.resize(4 * 100);
  const struct {
    const char* name;
    std::string path;
  } images[] = {
      {"missing file", (dataFolder_.Path() / "none.img").string()},
      {"bad checksum", WriteImage("bad.img", instrument_test::Fx3Image({{1, 2, 3}}, 7, 8192))},
      {"no signature", WriteImage("nosig.img", Image(8192, 0))},
      {"larger than the FX3 area", WriteImage("large.img", instrument_test::Fx3Image({{1, 2, 3}}, 6, 262145))},
      {"a section that wraps past the top of the address space",
       WriteImage("wraps.img", instrument_test::SoundFx3Image({{0xFFFFFF00, CodeWords()}}, kEntry, 8192))},
      {"an entry point and no sections", WriteImage("empty.img", instrument_test::SoundFx3Image({}, kEntry, 8192))},
      {"a section longer than the file", WriteImage("cut.img", longerThanTheFile)},
  };
  const std::string image = GoodImage();
  int handle = -1;
  for (const auto& c : images) EXPECT_EQ(yqBootStrap(&handle, c.path.c_str()), yqDeviceNotFoundErr) << c.name;
  EXPECT_EQ(yqBootStrap(&handle, nullptr), yqNullPtrErr) << "null path";
  EXPECT_EQ(yqBootStrap(nullptr, image.c_str()), yqNullPtrErr) << "null handle";
  EXPECT_EQ(unit->LoaderWrites(), 0) << "nothing reached the chip";
  EXPECT_FALSE(unit->LoaderStartedAt().has_value());

  unit->SetLoaderFaults({.refusesWrites = true});
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << "writes refused";
  EXPECT_FALSE(unit->LoaderStartedAt().has_value()) << "a partial program is not started";
  EXPECT_FALSE(Held());

  unit->SetLoaderFaults({.vanishesOnStart = true});
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqDeviceNotFoundErr) << "never comes back";
  EXPECT_FALSE(Held());

  unit = Plug(Program::kChipLoader);
  EXPECT_EQ(yqBootStrap(&handle, image.c_str()), yqNoError);
  EXPECT_TRUE(Held());
}

}  // namespace
}  // namespace yq_test
