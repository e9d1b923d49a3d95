// The zrConfigUSB exports against simulated USB units: the one-unit session,
// its checks, flash erase, write, verify and read-back in the unit's NOR
// flash, the erase modes of old and new boot programs, FPGA load and FX3
// unload. The fake clock makes the 2 s erases and 3 s restarts take no time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/usb_unit.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "zr/core/zr_api.h"
#include "instrument/tests/support/fx3_image.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::zr::Model;
using sim::zr::Program;
using sim::zr::UnitOptions;
using sim::zr::UsbUnit;

constexpr int kConfigUsbSerial = 10004321;
// 32 pages make one 32768-byte block, the amount a single zrConfigUSBReadFlashPage call returns,
// so buffers handed to that call must hold kBlock bytes even when fewer pages are wanted.
constexpr size_t kPage = 1024;
constexpr size_t kBlock = 32768;

// Puts one simulated unit on the bus without opening a session. The returned pointer lets a test
// inspect the unit or inject faults while the exports talk to it.
std::shared_ptr<UsbUnit> Plug(Model model, Program program, int serial = kConfigUsbSerial, uint32_t bootVersion = 2) {
  UnitOptions options;
  options.model = model;
  options.program = program;
  options.serial = serial;
  options.bootVersion = bootVersion;
  return UsbUnit::Plug(options);
}

// Counts occurrences of the prefix anywhere in the text by searching again one character past each
// hit. It gives the number of lines only because the printed messages hold the prefix once per
// line.
int CountLines(const std::string& text, const std::string& prefix) {
  int lines = 0;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) ++lines;
  return lines;
}

// `pages` flash pages from `first` on, read through the session 32 at a time.
std::vector<uint8_t> ReadPages(uint16_t first, size_t pages) {
  std::vector<uint8_t> bytes(pages * kPage);
  std::vector<uint8_t> block(kBlock);
  for (size_t done = 0; done < pages; done += 32) {
    EXPECT_EQ(zrConfigUSBReadFlashPage(0, static_cast<uint16_t>(first + done), block.data()), zrInitNoError);
    // A read delivers a whole block, so the last copy is cut to the pages still wanted. For 255
    // pages there are 8 reads, and the one at offset 224 copies 31 pages; copying all 32 would run
    // past the end of the result.
    std::copy_n(block.begin(), std::min<size_t>(32, pages - done) * kPage, bytes.begin() + static_cast<std::ptrdiff_t>(done * kPage));
  }
  return bytes;
}

class ConfigUSB : public testing::Test {
 protected:
  // Must come before any unit is opened or closed, since erases and restarts wait on this clock.
  void SetUp() override { instrument::UseFakeClockForTesting(0, 0); }
  void TearDown() override {
    // The status is ignored because a test may already have ended its session. The close comes
    // first because it restarts the unit, which needs the unit still plugged in and the fake clock
    // still in place to pass the 3 s wait.
    zrConfigUSBCloseDevice(0);
    Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  // Opening without a serial works here because the unit starts in its boot program. The checks
  // are EXPECT, not ASSERT, because a fatal assertion can't return from a function that has a
  // result; a failed open therefore lets the test carry on.
  std::shared_ptr<UsbUnit> PlugAndOpen(Model model = Model::kZR80A, uint32_t bootVersion = 2) {
    auto unit = Plug(model, Program::kBoot, kConfigUsbSerial, bootVersion);
    int handle = -1;
    EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitNoError);
    EXPECT_EQ(handle, 0);
    return unit;
  }
};

TEST_F(ConfigUSB, ListsUnitsInEitherProgram) {
  Plug(Model::kZR80A, Program::kRun, 10000001);
  Plug(Model::kZR90B, Program::kBoot, 10000002);
  int serials[16] = {};
  int count = -1;
  ASSERT_EQ(zrConfigUSBGetDeviceList(serials, &count), zrInitNoError);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(serials[0], 10000001);
  EXPECT_EQ(serials[1], 10000002);
}

TEST_F(ConfigUSB, OpenTakesBootProgramsUnaskedAndAnyProgramBySerial) {
  auto unit = Plug(Model::kZR80B, Program::kRun);
  int handle = -1;
  // The only unit is in its run program, which the open without a serial doesn't take. Opening by
  // serial below accepts it.
  EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitDeviceNotFound);
  EXPECT_EQ(zrConfigUSBOpenDeviceBySerial(&handle, 10009999), zrInitDeviceNotFound);
  ASSERT_EQ(zrConfigUSBOpenDeviceBySerial(&handle, kConfigUsbSerial), zrInitNoError);
  EXPECT_EQ(handle, 0);
  // There is one session at a time, so every way of opening is refused while it lasts, even for
  // the serial already held.
  EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitDeviceAlreadyOpen);
  EXPECT_EQ(zrConfigUSBOpenDeviceBySerial(&handle, kConfigUsbSerial), zrInitDeviceAlreadyOpen);
  EXPECT_EQ(zrConfigUSBBootstrapDevice(&handle, "/tmp/loader.img"), zrInitDeviceAlreadyOpen);

  // Starts as the other model, so the check below fails unless the call really stores the type.
  ZrDeviceType type = zrDeviceTypeZR80A;
  int serial = 0;
  uint32_t version = 0;
  EXPECT_EQ(zrConfigUSBGetDeviceType(0, &type), zrInitNoError);
  EXPECT_EQ(type, zrDeviceTypeZR80B);
  EXPECT_EQ(zrConfigUSBGetDeviceSerial(0, &serial), zrInitNoError);
  EXPECT_EQ(serial, kConfigUsbSerial);
  EXPECT_EQ(zrConfigUSBGetBootVersion(0, &version), zrInitNoError);
  EXPECT_EQ(version, 2u);

  // Closing presets the unit: it comes back in its boot program after 3 s.
  const uint64_t before = instrument::GetSystemTicks();
  ASSERT_EQ(zrConfigUSBCloseDevice(0), zrInitNoError);
  // The ticks are milliseconds, so the 3 s restart shows up as exactly 3000.
  EXPECT_EQ(instrument::GetSystemTicks() - before, 3000u);
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitNoError);
}

TEST_F(ConfigUSB, SessionHandleAndPointerChecksComeFirst) {
  uint8_t block[kBlock] = {};
  double progress = 0.0;
  uint32_t version = 0;
  int value = 0;
  ZrDeviceType type;
  // One row per export. checksHandle marks the calls that must refuse a handle other than 0; the
  // two serial getters leave it false and are not tried with one. withNull passes the valid handle
  // 0 with a null pointer, and is nullptr where hasPointer is false, so it may only be called
  // after testing that flag.
  struct Call {
    const char* name;
    std::function<ZrInitStatus(int)> call;
    bool checksHandle;
    bool hasPointer;
    std::function<ZrInitStatus()> withNull;
  };
  const std::vector<Call> calls = {
      {"boot version", [&](int h) { return zrConfigUSBGetBootVersion(h, &version); }, true, true,
       [] { return zrConfigUSBGetBootVersion(0, nullptr); }},
      {"device serial", [&](int h) { return zrConfigUSBGetDeviceSerial(h, &value); }, false, true,
       [] { return zrConfigUSBGetDeviceSerial(0, nullptr); }},
      {"flash serial", [&](int h) { return zrConfigUSBGetSerialFromFlash(h, &value); }, false, true,
       [] { return zrConfigUSBGetSerialFromFlash(0, nullptr); }},
      {"type", [&](int h) { return zrConfigUSBGetDeviceType(h, &type); }, true, true,
       [] { return zrConfigUSBGetDeviceType(0, nullptr); }},
      {"HMC", [](int h) { return zrConfigUSBWriteHMCEnableBit(h); }, true, false, nullptr},
      {"LO data", [&](int h) { return zrConfigUSBWriteLOCalData(h, block); }, true, true,
       [] { return zrConfigUSBWriteLOCalData(0, nullptr); }},
      {"clear LO", [](int h) { return zrConfigUSBClearLOCalData(h); }, true, false, nullptr},
      {"erase", [](int h) { return zrConfigUSBEraseFlashPage(h, 0); }, true, false, nullptr},
      {"boot sector", [](int h) { return zrConfigUSBClearBootSector(h); }, true, false, nullptr},
      {"run sector", [](int h) { return zrConfigUSBClearRunSector(h); }, true, false, nullptr},
      {"write boot", [](int h) { return zrConfigUSBWriteBootSector(h, "/tmp/x", 1); }, true, false, nullptr},
      {"write run", [](int h) { return zrConfigUSBWriteRunSector(h, "/tmp/x", 1); }, true, false, nullptr},
      {"clear FPGA", [&](int h) { return zrConfigUSBClearFPGAProgram(h, progress); }, true, false, nullptr},
      {"write FPGA", [&](int h) { return zrConfigUSBWriteFPGAProgram(h, "/tmp/x", progress); }, true, false, nullptr},
      {"clear cal", [&](int h) { return zrConfigUSBClearCorrections(h, progress); }, true, false, nullptr},
      {"write cal", [&](int h) { return zrConfigUSBWriteCorrections(h, block, progress); }, true, true,
       [&] { return zrConfigUSBWriteCorrections(0, nullptr, progress); }},
      {"write page", [&](int h) { return zrConfigUSBWriteFlashPage(h, 0, block); }, true, true,
       [] { return zrConfigUSBWriteFlashPage(0, 0, nullptr); }},
      {"read page", [&](int h) { return zrConfigUSBReadFlashPage(h, 0, block); }, true, true,
       [] { return zrConfigUSBReadFlashPage(0, 0, nullptr); }},
      {"load FPGA", [](int h) { return zrConfigUSBLoadFPGA(h); }, true, false, nullptr},
      {"unload", [](int h) { return zrConfigUSBUnloadFx3Program(h); }, true, false, nullptr},
      {"preset", [](int h) { return zrConfigUSBPreset(h); }, true, false, nullptr},
      {"close", [](int h) { return zrConfigUSBCloseDevice(h); }, true, false, nullptr},
  };
  // Without a session even handle 0 is refused, and this status wins over the other checks. The
  // file paths in the table need not exist for that reason.
  for (const Call& c : calls) EXPECT_EQ(c.call(0), zrInitDeviceNotConnected) << c.name;

  PlugAndOpen();
  // With the session open, the rows run only with the wrong handle 1 or a null pointer, so none of
  // them erases, writes or closes anything. The session must survive the loop for the checks after
  // it.
  for (const Call& c : calls) {
    if (c.checksHandle) {
      EXPECT_EQ(c.call(1), zrInitInvalidDevice) << c.name;
    }
    if (c.hasPointer) {
      EXPECT_EQ(c.withNull(), zrInitNullPtr) << c.name;
    }
  }
  int handle = 0;
  // The open session is reported before the null pointer. Once it is closed, the same call gets as
  // far as the pointer check.
  EXPECT_EQ(zrConfigUSBOpenDevice(nullptr), zrInitDeviceAlreadyOpen);
  ASSERT_EQ(zrConfigUSBCloseDevice(0), zrInitNoError);
  EXPECT_EQ(zrConfigUSBOpenDevice(nullptr), zrInitNullPtr);
  EXPECT_EQ(zrConfigUSBBootstrapDevice(&handle, "/tmp/loader.img"), zrInitDeviceNotFound);
}

TEST_F(ConfigUSB, UnitOpenForMeasurementIsRefusedUntouched) {
  auto unit = Plug(Model::kZR80A, Program::kRun);
  ASSERT_TRUE(instrument::ManageDevices::Open(kConfigUsbSerial));
  int handle = -1;
  EXPECT_EQ(zrConfigUSBOpenDeviceBySerial(&handle, kConfigUsbSerial), zrInitDeviceAlreadyOpen);
  instrument::ManageDevices::Close(kConfigUsbSerial);
  // The refused open must not send the running measurement program any word it doesn't know, or
  // the measurement session would be disturbed.
  EXPECT_EQ(unit->Analyzer().UnhandledWords(), 0u);
  EXPECT_EQ(zrConfigUSBOpenDeviceBySerial(&handle, kConfigUsbSerial), zrInitNoError);
}

TEST_F(ConfigUSB, AFailedVersionReadLeavesNoSessionAndFreesTheUnit) {
  auto unit = Plug(Model::kZR80A, Program::kBoot);
  // The version request's answer, and the one retry, are lost.
  Bus::InjectFault(*unit, sim::zr::kDataEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT, 2));
  int handle = -1;
  EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitTransferError);
  EXPECT_EQ(zrConfigUSBCloseDevice(0), zrInitDeviceNotConnected);
  // A failed open has to give up its claim on the serial as well as the session. The fault is used
  // up after two transfers, so the next open gets its version answer and succeeds.
  EXPECT_FALSE(instrument::ManageDevices::IsOpen(kConfigUsbSerial));
  EXPECT_EQ(zrConfigUSBOpenDevice(&handle), zrInitNoError);
}

// An image with every byte position distinct, of the model's size.
std::vector<uint8_t> CalibrationPattern(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  // Only the low byte is kept. The page number is mixed in so that neighbouring pages differ:
  // pages 0, 1 and 2 begin with 0, 1 and 2. The last term does the same per MiB: offset 1048576
  // gives 1, where offset 0 gives 0.
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 10) ^ (i >> 20));
  return image;
}

TEST_F(ConfigUSB, CorrectionsAreClearedWrittenVerifiedAndReadBack) {
  struct Case {
    Model model;
    size_t bytes;
    // Erase steps counted by zrConfigUSBClearCorrections. At 256 pages a step, 4 MiB is 16 steps
    // and 8 MiB is 32; the step holding the LO pages is left to zrConfigUSBClearLOCalData, which
    // gives 15 and 31.
    int clearBlocks;
  };
  for (const Case& c : {Case{Model::kZR80A, 4194304, 15}, Case{Model::kZR90B, 8388608, 31}}) {
    SCOPED_TRACE(c.bytes);
    PlugAndOpen(c.model);
    const std::vector<uint8_t> image = CalibrationPattern(c.bytes);
    double progress = 0.0;

    // The factory image is still in the NOR flash: the read-back differs.
    testing::internal::CaptureStdout();
    // Programming NOR flash can only turn ones into zeros, so writing over data that was not
    // erased leaves a mix of both, and the verify pass catches it.
    EXPECT_EQ(zrConfigUSBWriteCorrections(0, image.data(), progress), zrInitFileIOError);
    testing::internal::GetCapturedStdout();

    // Both clears are needed before the write, because the image also covers the LO pages.
    ASSERT_EQ(zrConfigUSBClearLOCalData(0), zrInitNoError);
    ASSERT_EQ(zrConfigUSBClearCorrections(0, progress), zrInitNoError);
    // Progress is the share done before the last step, so it ends short of 1: 14/15 for the
    // smaller model and 30/31 for the larger.
    EXPECT_DOUBLE_EQ(progress, (c.clearBlocks - 1.0) / c.clearBlocks);
    progress = 0.0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(zrConfigUSBWriteCorrections(0, image.data(), progress), zrInitNoError);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(progress, 1.0, 1e-9);
    // Writing goes page by page and verifying block by block: 4096 and 128 lines for 4 MiB, 8192
    // and 256 for 8 MiB.
    EXPECT_EQ(CountLines(printed, "Writing Page "), static_cast<int>(c.bytes / kPage));
    EXPECT_EQ(CountLines(printed, "Verifying Page "), static_cast<int>(c.bytes / kBlock));
    EXPECT_EQ(printed.substr(0, 18), "Writing Page 1024\n");
    EXPECT_EQ(ReadPages(1024, c.bytes / kPage), image);

    int serial = 0;
    ASSERT_EQ(zrConfigUSBGetSerialFromFlash(0, &serial), zrInitNoError);
    // The serial in flash is the first word of the corrections area, so the pattern's first word
    // comes back here, not the serial the unit was plugged with.
    EXPECT_EQ(static_cast<uint32_t>(serial), instrument_test::Word(image, 0));
    // Only one session can exist, and a leftover unit could be the one the next round opens, so
    // each round ends with both gone.
    ASSERT_EQ(zrConfigUSBCloseDevice(0), zrInitNoError);
    Bus::UnplugAll();
  }
}

TEST_F(ConfigUSB, FPGAAreaErasesWaitFixedOnVersionOneBootProgramsOnly) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    PlugAndOpen(Model::kZR80A, version);
    const uint64_t before = instrument::GetSystemTicks();
    double progress = 0.0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(zrConfigUSBClearFPGAProgram(0, progress), zrInitNoError);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The erases step by 256 pages from 16384 to 32512, which makes 63 steps and 64 erases. The
    // last progress value is therefore 63/64 = 0.984375.
    EXPECT_EQ(CountLines(printed, "Erasing Page "), 64);
    EXPECT_EQ(printed.substr(0, 19), "Erasing Page 16384\n");
    EXPECT_NE(printed.find("Erasing Page 32512\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(progress, 0.984375);
    // 2 s per erase, or one 200 ms poll each.
    EXPECT_EQ(instrument::GetSystemTicks() - before, version == 1 ? 64u * 2000u : 64u * 200u);
    ASSERT_EQ(zrConfigUSBCloseDevice(0), zrInitNoError);
    Bus::UnplugAll();
  }
}

TEST_F(ConfigUSB, PageWritesLOAndHMCPages) {
  PlugAndOpen();
  std::vector<uint8_t> lo(255 * kPage);
  for (size_t i = 0; i < lo.size(); ++i) lo[i] = static_cast<uint8_t>(i * 29 + 3);
  ASSERT_EQ(zrConfigUSBClearLOCalData(0), zrInitNoError);
  ASSERT_EQ(zrConfigUSBWriteLOCalData(0, lo.data()), zrInitNoError);
  // The LO data fills pages 1025 to 1279, one page after the start of the corrections area.
  EXPECT_EQ(ReadPages(1025, 255), lo);

  ASSERT_EQ(zrConfigUSBWriteHMCEnableBit(0), zrInitNoError);
  // Page 1029 is the fifth LO page, hence the offset of 4 pages. The enable word 1 is written
  // without an erase, so it is ANDed into what is there: byte 0 goes from 3 to 1, the next three
  // bytes become 0, and the rest of the page stays.
  std::vector<uint8_t> expected = std::vector<uint8_t>(lo.begin() + 4 * kPage, lo.begin() + 5 * kPage);
  expected[0] &= 1;
  expected[1] = expected[2] = expected[3] = 0;
  EXPECT_EQ(ReadPages(1029, 1), expected);
}

TEST_F(ConfigUSB, FailedPageWritesAreReported) {
  auto unit = PlugAndOpen();
  std::vector<uint8_t> lo(255 * kPage, 0x11);
  // Erase before the faults are set, so that its own command packets don't use up the nine that
  // may pass.
  ASSERT_EQ(zrConfigUSBClearLOCalData(0), zrInitNoError);
  // The tenth page's packet is lost on the way.
  Bus::InjectFault(*unit, sim::zr::kCommandEndpoint, Fault::Shorten(2048, 9));  // nine pass whole
  // Faults take effect in the order they were injected, so this one waits until the nine harmless
  // ones are spent.
  Bus::InjectFault(*unit, sim::zr::kCommandEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR));
  EXPECT_EQ(zrConfigUSBWriteLOCalData(0, lo.data()), zrInitTransferError);
  // The transport stays failed: every later transfer reports it.
  uint8_t block[kBlock];
  EXPECT_EQ(zrConfigUSBReadFlashPage(0, 1025, block), zrInitTransferError);
}

TEST_F(ConfigUSB, LoadFPGAReportsWhetherTheFPGACameUp) {
  auto unit = PlugAndOpen();
  sim::zr::BootFaults faults;
  faults.fpgaNeverBoots = true;
  unit->SetBootFaults(faults);
  EXPECT_EQ(zrConfigUSBLoadFPGA(0), zrInitTransferError);
  unit->SetBootFaults({});
  // The failed load leaves the session open, so the same handle can try again once the fault is
  // cleared.
  EXPECT_EQ(zrConfigUSBLoadFPGA(0), zrInitNoError);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
}

TEST_F(ConfigUSB, UnloadStartsTheRunProgram) {
  auto unit = PlugAndOpen();
  ASSERT_EQ(zrConfigUSBUnloadFx3Program(0), zrInitNoError);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
  // Unloading ends the session by itself, which leaves nothing to close.
  EXPECT_EQ(zrConfigUSBCloseDevice(0), zrInitDeviceNotConnected);
}

// Needs no unit or clock, so it does without the fixture. Values outside the known statuses, such
// as -1, share the text of status 8.
TEST(ConfigUSBText, EveryStatusHasItsText) {
  const std::pair<int, const char*> texts[] = {
      {0, "No error"},       {1, "Device already open"},  {2, "Device not found"},
      {3, "Invalid device specified"}, {4, "Null ptr"}, {5, "Device not connected"},
      {6, "Transfer error"}, {7, "File IO error"},         {8, "Unknown Error"},
      {-1, "Unknown Error"}};
  for (const auto& [status, text] : texts) {
    EXPECT_STREQ(zrConfigUSBGetErrorString(static_cast<ZrInitStatus>(status)), text) << status;
  }
}

}  // namespace

}  // namespace zr_test
