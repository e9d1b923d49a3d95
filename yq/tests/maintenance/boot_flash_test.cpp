// The boot exports against the simulated YQ70's flash: the checks every one of
// them makes and their order, holding and releasing a unit (never one open for
// measurement), clearing and writing each area with the page read back, and a
// calibration written here reaching a later open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "yq/core/transport/device_interface.h"
#include "yq/core/yq_api.h"
#include "yq/tests/transport/unit_fixture.h"
#include "instrument/units/manage_devices.h"
#include "instrument/tests/support/fx3_image.h"

namespace yq_test {
namespace {

using sim::yq::Program;
using sim::yq::UsbUnit;

constexpr int kPage = 1024;
// These are page numbers, not byte offsets: page 1024 starts at byte 1048576.
constexpr int kBootPage = 0;
constexpr int kRunPage = 49152;
constexpr int kFPGAPage = 1024;
constexpr int kCalPage = 4096;
constexpr size_t kFx3Bytes = 8192;
constexpr size_t kMarkerAt = 1000;
// The two bytes differ, so a version stored in the wrong byte order would show.
constexpr uint16_t kBootVersion = 0x0203;

// Carries both things a boot sector write deals with: a marker where the serial is filled in and a
// version stamp. An image without the stamp is refused.
Image Fx3File() {
  Image image = instrument_test::Fx3Image({{1, 2, 3}}, 6, kFx3Bytes);
  instrument_test::PutSerialMarker(image, kMarkerAt);
  instrument_test::PutVersionStamp(image, 2000, kBootVersion);
  return image;
}

// The serial takes one digit in every second byte, so eight digits are read from at, at + 2 and so
// on up to at + 14, which must lie inside `bytes`.
std::string SerialAt(const Image& bytes, size_t at) {
  std::string digits;
  for (size_t d = 0; d < 8; ++d) digits += static_cast<char>(bytes[at + 2 * d]);
  return digits;
}

class BootFlashTest : public UnitTest {
 protected:
  // A held unit blocks every later open, so it is released even when a test stopped early. The
  // status is ignored because the test may have released it already.
  void TearDown() override {
    yqBootCloseDevice(0);
    UnitTest::TearDown();
  }

  // Plugs in a unit and holds it through the boot exports, where it gets handle 0. The returned
  // pointer lets a test look at the flash and the request counts behind the exports' back.
  std::shared_ptr<UsbUnit> HoldUnit(Program program = Program::kBoot) {
    std::shared_ptr<UsbUnit> unit = Plug(program);
    int handle = -1;
    EXPECT_EQ(yqBootOpenDeviceBySerial(&handle, kSerial), yqNoError);
    EXPECT_EQ(handle, 0);
    return unit;
  }

  // Binary mode keeps newline bytes in the image from being translated on Windows. The stream is
  // closed on return, so the file is complete when the caller passes its path on.
  std::string WriteFile(const std::string& name, const Image& bytes) const {
    const std::filesystem::path path = dataFolder_.Path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Reads through the export in steps of 32 pages and cuts the result to `count`: for 8 pages one
  // call fills 32768 bytes, of which 8192 are kept. A unit must be held as handle 0.
  static Image ReadPages(int page, size_t count) {
    Image bytes(32 * kPage);
    Image all;
    for (size_t read = 0; read < count; read += 32) {
      EXPECT_EQ(yqBootReadFlashPage(0, page + static_cast<int>(read), bytes.data()), yqNoError);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    all.resize(count * kPage);
    return all;
  }
};

TEST_F(BootFlashTest, ChecksComeInOrderWithAndWithoutAHeldUnit) {
  double progress = 0;
  int serial = 0;
  struct Case {
    const char* name;
    std::function<YqStatus(int)> call;  // handle -> status; null data where the call takes a pointer
  };
  // The order of this table matters: entries 2, 3 and 6 to 9 are called by index further down.
  // Their file names and null pointers are bad on purpose, so that an earlier check has to answer
  // first.
  const std::vector<Case> cases = {
      {"ClearBootSector", [](int h) { return yqBootClearBootSector(h); }},
      {"ClearRunSector", [](int h) { return yqBootClearRunSector(h); }},
      {"WriteBootSector", [](int h) { return yqBootWriteBootSector(h, "/nonexistent/fx3.img", 1); }},
      {"WriteRunSector", [](int h) { return yqBootWriteRunSector(h, "/nonexistent/fx3.img", 1); }},
      {"ClearFPGAProgram", [&](int h) { return yqBootClearFPGAProgram(h, progress); }},
      {"ClearCorrections", [&](int h) { return yqBootClearCorrections(h, progress); }},
      {"WriteFPGAProgram", [&](int h) { return yqBootWriteFPGAProgram(h, "/nonexistent/fpga.bin", progress); }},
      {"WriteCorrections", [&](int h) { return yqBootWriteCorrections(h, nullptr, progress); }},
      {"WriteFlashPage", [](int h) { return yqBootWriteFlashPage(h, 7, nullptr); }},
      {"ReadFlashPage", [](int h) { return yqBootReadFlashPage(h, 7, nullptr); }},
      {"ClearFlashPage", [](int h) { return yqBootClearFlashPage(h, 7); }},
  };
  // With nothing held, these calls report the missing unit even for handle 5, which would be
  // invalid anyway.
  for (const Case& c : cases) EXPECT_EQ(c.call(5), yqDeviceNotFoundErr) << c.name << ": nothing held";
  EXPECT_EQ(yqBootGetSerial(1, &serial), yqInvalidDeviceErr) << "the handle before the held unit";
  EXPECT_EQ(yqBootGetSerial(0, &serial), yqDeviceNotFoundErr);
  // Closing with nothing held blames the handle, unlike the calls in the table, which answer
  // yqDeviceNotFoundErr.
  EXPECT_EQ(yqBootCloseDevice(0), yqInvalidDeviceErr);
  int handle = -1;
  EXPECT_EQ(yqBootStrap(nullptr, "/nonexistent/fx3.img"), yqNullPtrErr);
  EXPECT_EQ(yqBootStrap(&handle, "/nonexistent/fx3.img"), yqDeviceNotFoundErr) << "no unit in the chip's loader";

  std::shared_ptr<UsbUnit> unit = HoldUnit();
  for (const Case& c : cases) EXPECT_EQ(c.call(1), yqInvalidDeviceErr) << c.name << ": handle 1";
  // Counted just before the calls with the valid handle. The clearing calls are left out of those,
  // since they have no bad argument to be refused for and would erase.
  const int erasesBefore = unit->FlashActivity().erases;
  const int writesBefore = unit->FlashActivity().writes;
  EXPECT_EQ(cases[2].call(0), yqFileIOErr) << "missing boot image";
  EXPECT_EQ(cases[3].call(0), yqFileIOErr) << "missing run image";
  EXPECT_EQ(cases[6].call(0), yqFileIOErr) << "missing FPGA image";
  EXPECT_EQ(cases[7].call(0), yqNullPtrErr);
  EXPECT_EQ(cases[8].call(0), yqNullPtrErr);
  EXPECT_EQ(cases[9].call(0), yqNullPtrErr);
  EXPECT_EQ(yqBootGetSerial(0, nullptr), yqNullPtrErr);
  EXPECT_EQ(unit->FlashActivity().writes, writesBefore) << "refused calls write nothing";
  EXPECT_EQ(unit->FlashActivity().erases, erasesBefore);

  // One unit can be held at a time, so even asking again for the serial already held is refused.
  EXPECT_EQ(yqBootOpenDeviceBySerial(&handle, kSerial), yqMaxDevicesConnectedErr);
  EXPECT_EQ(yqBootOpenDevice(&handle), yqMaxDevicesConnectedErr);
  // Here null is checked before the held unit; yqBootStrap below does it the other way round.
  EXPECT_EQ(yqBootOpenDevice(nullptr), yqNullPtrErr);
  EXPECT_EQ(yqBootStrap(nullptr, "/nonexistent/fx3.img"), yqMaxDevicesConnectedErr) << "held before null";
  ASSERT_EQ(yqBootGetSerial(0, &serial), yqNoError);
  EXPECT_EQ(serial, kSerial);
}

TEST_F(BootFlashTest, OpensResetARunningUnitButNeverOneOpenForMeasurement) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  int handle = -1;
  // Opening without a serial does not reset a unit out of its run program; opening by serial does,
  // as shown further down.
  EXPECT_EQ(yqBootOpenDevice(&handle), yqDeviceNotFoundErr) << "the first unit runs its run program";

  yq::DeviceInterface measuring;
  WriteCache(SignedImage());
  ASSERT_EQ(measuring.Connect(kSerial), yqNoError);
  // A reset would show up as one more preset request, so the count is taken once the measuring
  // session is up.
  const int presets = unit->Requests().presets;
  EXPECT_EQ(yqBootOpenDeviceBySerial(&handle, kSerial), yqInvalidDeviceErr);
  EXPECT_EQ(unit->Requests().presets, presets) << "the measuring session is left alone";
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
  measuring.Disconnect();

  // The same call that was refused during the session now succeeds and moves the unit from its run
  // program to its boot program.
  ASSERT_EQ(yqBootOpenDeviceBySerial(&handle, kSerial), yqNoError);
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_EQ(yqBootCloseDevice(0), yqNoError);
  // Closing does not send the unit back to its run program, which is why the open without a serial
  // finds it next.
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_EQ(yqBootOpenDevice(&handle), yqNoError) << "released, and now in its boot program";
}

TEST_F(BootFlashTest, BootAndRunSectorsTakeTheSerialAndTheBootVersion) {
  std::shared_ptr<UsbUnit> unit = HoldUnit();
  const std::string path = WriteFile("fx3.img", Fx3File());

  // Programming flash can only turn ones into zeros, so a sector has to be erased to 0xFF before
  // it is written.
  ASSERT_EQ(yqBootClearBootSector(0), yqNoError);
  ASSERT_EQ(yqBootWriteBootSector(0, path.c_str(), 12345678), yqNoError);
  const Image boot = ReadPages(kBootPage, kFx3Bytes / kPage);
  EXPECT_EQ(SerialAt(boot, kMarkerAt), "12345678");
  // The version lands in the last two bytes of the image, high byte first: 0x0203 gives 0x02 at
  // byte 8190 and 0x03 at byte 8191.
  EXPECT_EQ(boot[kFx3Bytes - 1], kBootVersion & 0xFF);
  EXPECT_EQ(boot[kFx3Bytes - 2], kBootVersion >> 8);

  ASSERT_EQ(yqBootClearRunSector(0), yqNoError);
  // A serial of 0 asks for the serial of the held unit instead of a given one.
  ASSERT_EQ(yqBootWriteRunSector(0, path.c_str(), 0), yqNoError);
  const Image run = ReadPages(kRunPage, kFx3Bytes / kPage);
  EXPECT_EQ(SerialAt(run, kMarkerAt), std::to_string(kSerial)) << "the held unit's own serial";

  // Not cleared since the last write: the pages read back different.
  EXPECT_EQ(yqBootWriteRunSector(0, path.c_str(), 87654321), yqFlashErr);
  // The new serial is what makes the pages differ: '8' (0x38) programmed over '1' (0x31) leaves
  // 0x30. The boot sector reports failure with yqFileIOErr where the run sector gives yqFlashErr,
  // so a caller cannot rely on one code for both.
  EXPECT_EQ(yqBootWriteBootSector(0, path.c_str(), 87654321), yqFileIOErr);

  Image unversioned = instrument_test::Fx3Image({{1, 2, 3}}, 6, kFx3Bytes);
  const std::string noVersion = WriteFile("nover.img", unversioned);
  ASSERT_EQ(yqBootClearBootSector(0), yqNoError);
  // Taken after the clear, so an equal count afterwards shows that the version is looked for
  // before the first page is written.
  const int writes = unit->FlashActivity().writes;
  EXPECT_EQ(yqBootWriteBootSector(0, noVersion.c_str(), 1), yqFileIOErr);
  EXPECT_EQ(unit->FlashActivity().writes, writes);
  // One byte over 256 pages, so it would need a 257th.
  const std::string tooLarge = WriteFile("large.img", Image(256 * kPage + 1, 0));
  EXPECT_EQ(yqBootWriteRunSector(0, tooLarge.c_str(), 1), yqFileIOErr) << "would run past the sector";
}

TEST_F(BootFlashTest, FPGAProgramClearsWithProgressLinesAndWritesAPartialPageInFull) {
  std::shared_ptr<UsbUnit> unit = HoldUnit();
  double progress = -1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(yqBootClearFPGAProgram(0, progress), yqNoError);
  const std::string lines = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines,
            "Erasing Page 1024\nErasing Page 1280\nErasing Page 1536\nErasing Page 1792\n"
            "Erasing Page 2048\nErasing Page 2304\nErasing Page 2560\nErasing Page 2816\n");
  // Progress is the index of the last finished erase over the eight erases, so a complete clear
  // ends at 7/8 and not at 1. A caller must go by the status to know it is done.
  EXPECT_DOUBLE_EQ(progress, 0.875);

  // 3172 bytes need four pages, the last holding 100 bytes of the file and 924 bytes of fill.
  Image fpga(3 * kPage + 100);
  for (size_t i = 0; i < fpga.size(); ++i) fpga[i] = static_cast<uint8_t>(i * 7);
  const std::string path = WriteFile("fpga.bin", fpga);
  progress = 0;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(yqBootWriteFPGAProgram(0, path.c_str(), progress), yqNoError);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(progress, 1.0, 1e-9);
  const Image flash = ReadPages(kFPGAPage, 4);
  EXPECT_TRUE(std::equal(fpga.begin(), fpga.end(), flash.begin()));
  EXPECT_TRUE(std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(fpga.size()), flash.end(),
                          [](uint8_t b) { return b == 0xFF; }))
      << "the last partial page is written, filled up as erased flash";
}

TEST_F(BootFlashTest, AFailedEraseStopsTheClearWhereItWas) {
  std::shared_ptr<UsbUnit> unit = HoldUnit();
  const int erases = unit->FlashActivity().erases;
  // Two erases reach the unit whole (2048 bytes is the full packet), the third
  // transfer fails.
  sim::usb::Bus::InjectFault(*unit, sim::yq::kCommandEndpoint, sim::usb::Fault::Shorten(2048, 2));
  sim::usb::Bus::InjectFault(*unit, sim::yq::kCommandEndpoint, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  double progress = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(yqBootClearFPGAProgram(0, progress), yqFlashErr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Erasing Page 1024\nErasing Page 1280\nErasing Page 1536\n");
  // The page line is printed before its erase and progress is updated after it. The failed third
  // erase therefore has its line, while progress still stands at 1/8 from the second.
  EXPECT_DOUBLE_EQ(progress, 0.125);
  EXPECT_EQ(unit->FlashActivity().erases, erases + 2);
}

TEST_F(BootFlashTest, PageWritesAreReadBackAndReportAMismatch) {
  std::shared_ptr<UsbUnit> unit = HoldUnit();
  // 0x0F and the later 0xF0 have no set bit in common, so writing one over the other without an
  // erase leaves 0x00, which matches neither.
  Image data(kPage, 0x0F);
  ASSERT_EQ(yqBootClearFlashPage(0, 8192 + 65536), yqNoError) << "pages wrap at 65536";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(yqBootWriteFlashPage(0, 8192, data.data()), yqNoError);
  Image other(kPage, 0xF0);
  EXPECT_EQ(yqBootWriteFlashPage(0, 8192, other.data()), yqFlashErr) << "programmed over unerased bits";
  ::testing::internal::GetCapturedStdout();
  // The failed write is not undone: yqFlashErr means the page has already changed and must be
  // cleared before another try.
  EXPECT_EQ(unit->FlashPages(8192, 1), Image(kPage, 0x00));
}

TEST_F(BootFlashTest, ANewerCalibrationWrittenHereReachesTheNextOpen) {
  // The cache starts with the older calibration, so the open at the end has to choose between it
  // and the newer one in flash.
  WriteCache(SignedImage(kCalDate, 1));
  std::shared_ptr<UsbUnit> unit = HoldUnit();
  double progress = -1;
  ASSERT_EQ(yqBootClearCorrections(0, progress), yqNoError);
  EXPECT_DOUBLE_EQ(progress, 0.875);
  // Eight erases of 256 pages cover 2048 pages, from 4096 up to 6143.
  const Image cleared = unit->FlashPages(kCalPage, 2048);
  EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](uint8_t b) { return b == 0xFF; }));

  const Image newer = SignedImage(kCalDate + 86400, 2);
  progress = 0;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(yqBootWriteCorrections(0, newer.data(), progress), yqNoError);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(progress, 1.0, 1e-9);
  // Compares whole pages, so the image size has to be a multiple of 1024 for the two to be equal.
  EXPECT_EQ(unit->FlashPages(kCalPage, newer.size() / kPage), newer);
  // The unit has to be released here before the measuring transport connects to it.
  ASSERT_EQ(yqBootCloseDevice(0), yqNoError);

  yq::DeviceInterface transport;
  ASSERT_EQ(transport.Connect(kSerial), yqNoError);
  const auto held = transport.CalImage();
  EXPECT_TRUE(std::equal(held.begin(), held.end(), newer.begin(), newer.end()));
  // Connecting also replaced the older image written to the cache at the start.
  EXPECT_EQ(ReadCache(), newer) << "and the cache follows";
  transport.Disconnect();
}

}  // namespace
}  // namespace yq_test
