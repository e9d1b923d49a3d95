// The USB transport end to end against the simulated ZR80 and ZR90 units:
// opening from either program (preset, flash read, cache, FPGA boot, stream
// alignment), the cache file's life, damaged calibration, refused and failed
// opens, and bad transfers after the open. Pauses run on the fake clock;
// transfer time-outs are the simulated bus's own, in real time.

#include "zr/core/transport/device_interface_usb.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/common/command_words.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/aux/aux_data.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "zr/core/transport/usb_discovery.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scripted_unit.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::zr::Model;
using sim::zr::Program;
using sim::zr::UnitOptions;
using sim::zr::UsbUnit;
using Image = std::vector<uint8_t>;

constexpr int kSerial = 10000001;
constexpr int kUsbPacketBytes = 2048;
// Calibration bytes held in flash (the rest of an image reads erased).
constexpr size_t kZR80FlashBytes = 2410016;
constexpr size_t kZR90FlashBytes = 4813082;
// 8 MiB less 32768: the last 32 KiB block of a ZR90 image, which lies apart from the bytes counted
// above and is compared on its own.
constexpr size_t kZR90TailOffset = 0x7F8000;
// 0x40000 / 32768 = 8, so the date opens the ninth block of the image. The cached date is compared
// with the one in flash to tell whether a file is stale; kCorrectionByte, at 0x60001, lies in
// block 12.
constexpr size_t kDateOffset = 0x40000;
// A byte inside the corrections, beyond the header the open always reads.
constexpr size_t kCorrectionByte = 0x60001;

size_t ImageBytes(Model model) { return sim::zr::IsZR90(model) ? 8u << 20 : 4u << 20; }

class UsbTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { instrument::UseFakeClockForTesting(0, 0); }
  void TearDown() override {
    Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  static std::shared_ptr<UsbUnit> Plug(Model model, Program program, Image image = {},
                                       int serial = kSerial) {
    // An empty image stands for the fixture calibration of this model and serial, which
    // OpensFromEitherProgramThroughFlashCacheAndBoot relies on when it compares against Fixture().
    UnitOptions options;
    options.model = model;
    options.program = program;
    options.serial = serial;
    options.calibrationImage = std::move(image);
    return UsbUnit::Plug(options);
  }

  std::string CachePath(int serial = kSerial) const {
    char name[32];
    std::snprintf(name, sizeof name, "zr%08d.bin", serial);
    return (dataFolder_.Path() / name).string();
  }
  Image ReadCache(int serial = kSerial) const {
    // A missing file reads as an empty image, not as an error, so a caller has to compare the size
    // or the content.
    std::ifstream in(CachePath(serial), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteCache(const Image& bytes, int serial = kSerial) const {
    std::ofstream out(CachePath(serial), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  bool CacheExists(int serial = kSerial) const {
    return std::filesystem::exists(CachePath(serial));
  }

  // Connects a new transport; the fake-clock pause it took in `pausedMs`.
  std::unique_ptr<DeviceInterfaceUSB> Connect(ZrStatus expected, uint64_t* pausedMs = nullptr,
                                              int serial = kSerial) {
    // The transport is returned after a refused or failed open too, so that a test can look at its
    // state. Its destructor closes the unit; a caller that drops the result closes it at once.
    auto transport = std::make_unique<DeviceInterfaceUSB>(kUsbPacketBytes);
    const uint64_t start = instrument::GetSystemTicks();
    EXPECT_EQ(transport->Connect(serial), expected);
    if (pausedMs != nullptr) *pausedMs = instrument::GetSystemTicks() - start;
    return transport;
  }

  // Made anew for each test and destroyed after TearDown, so a cache file written by one test is
  // not found by the next.
  const instrument_test::ScopedDataFolder dataFolder_;
};

Image Fixture(Model model, int serial = kSerial) {
  return sim::zr::FixtureCalibrationImage(model, serial);
}

// Whether the transport holds the flash's calibration as the unit stores it.
bool HoldsFlashImage(const DeviceInterface& transport, Model model, const Image& flash) {
  const std::span<const uint8_t> image = transport.CalibrationImage();
  const size_t used = sim::zr::IsZR90(model) ? kZR90FlashBytes : kZR80FlashBytes;
  // Bytes between the used part and the ZR90 tail are not compared. The transport's image must be
  // at least as long as the compared range, as std::equal takes its length from the flash alone.
  if (!std::equal(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(used),
                  image.begin())) {
    return false;
  }
  return !sim::zr::IsZR90(model) ||
         std::equal(flash.begin() + kZR90TailOffset, flash.end(), image.begin() + kZR90TailOffset);
}

TEST_F(UsbTransportTest, OpensFromEitherProgramThroughFlashCacheAndBoot) {
  struct Case {
    const char* name;
    Model model;
    Program program;
    ZrDeviceType type;
    uint64_t minPauseMs;  // boot-to-run restart, plus a preset from the run program
  };
  // A restart into the run program takes 3000 ms and a preset back to the boot program another
  // 3000, so a unit found running without a cache needs 6000. These are lower bounds: flash reads
  // and FPGA polls add to them.
  const Case cases[] = {
      {"ZR80A in its boot program", Model::kZR80A, Program::kBoot, zrDeviceTypeZR80A, 3000},
      {"ZR80A in its run program, no cache", Model::kZR80A, Program::kRun, zrDeviceTypeZR80A, 6000},
      {"ZR90B in its boot program", Model::kZR90B, Program::kBoot, zrDeviceTypeZR90B, 3000},
  };
  int serial = 20000000;
  for (const Case& c : cases) {
    // A serial of its own gives each case its own cache file; the second ZR80A would otherwise
    // open from the file the first one left.
    ++serial;
    std::shared_ptr<UsbUnit> unit = Plug(c.model, c.program, {}, serial);
    uint64_t paused = 0;
    std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError, &paused, serial);
    EXPECT_EQ(unit->RunningProgram(), Program::kRun) << c.name;
    EXPECT_TRUE(transport->IsConnected()) << c.name;
    EXPECT_EQ(transport->SerialNumber(), serial) << c.name;
    EXPECT_EQ(transport->GetDeviceType(), c.type) << c.name;
    EXPECT_EQ(transport->TransferStatus(), zrNoError) << c.name << ": cleared by the alignment";
    EXPECT_FALSE(transport->CalibrationInvalid()) << c.name;
    EXPECT_TRUE(HoldsFlashImage(*transport, c.model, Fixture(c.model, serial))) << c.name;
    const Image cached = ReadCache(serial);
    // Checked first and fatally, because an empty file would make the comparison below succeed on
    // no bytes.
    ASSERT_EQ(cached.size(), ImageBytes(c.model)) << c.name;
    EXPECT_TRUE(std::equal(cached.begin(), cached.end(), transport->CalibrationImage().begin()))
        << c.name;
    EXPECT_GE(paused, c.minPauseMs) << c.name;

    EXPECT_TRUE(instrument::ManageDevices::IsOpen(serial)) << c.name;
    EXPECT_TRUE(GetAllDevices().empty()) << c.name << ": an open unit is not offered";
    transport.reset();
    EXPECT_EQ(GetAllDevices().size(), 1u) << c.name << ": offered again once closed";
    Bus::Unplug(*unit);
  }
}

TEST_F(UsbTransportTest, SecondOpenTakesTheCacheAndReadsNoFlash) {
  std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kBoot);
  // The returned transport is dropped here, which closes the unit but leaves it in its run program
  // with a cache file on disk: the state the second open starts from.
  Connect(zrNoError);
  // The cache now differs from flash, and flash can no longer be read: only
  // an open that keeps to the cache gets this image, valid.
  Image cache = ReadCache();
  cache[kCorrectionByte] ^= 0x40;
  WriteCache(cache);
  unit->SetBootFaults({false, sim::PageRange{0, 65536}});

  uint64_t paused = 0;
  std::unique_ptr<DeviceInterfaceUSB> second = Connect(zrNoError, &paused);
  EXPECT_EQ(paused, 0u) << "no preset, no boot-to-run";
  EXPECT_FALSE(second->CalibrationInvalid());
  EXPECT_EQ(second->CalibrationImage()[kCorrectionByte], cache[kCorrectionByte]);
  EXPECT_EQ(ReadCache(), cache);
}

TEST_F(UsbTransportTest, CacheIsReplacedWhenStaleShortOrDamagedAndKeptWhenCurrent) {
  const Image flash = Fixture(Model::kZR80A);
  Image stale = flash;
  // One day older, in seconds. The flipped bit marks the file's content, so the session's image
  // also shows whether flash or file was used.
  sim::StoreWord(&stale[kDateOffset], sim::zr::kFixtureCalibrationDate - 86400);
  stale[kCorrectionByte] ^= 0x40;
  Image shortFile(flash.begin(), flash.end() - 1);
  Image uncalibrated(flash.size(), 0xFF);
  Image current = flash;  // same date, other corrections: the file is believed
  current[kCorrectionByte] ^= 0x40;

  struct Case {
    const char* name;
    const Image& file;
    bool replaced;
  };
  const Case cases[] = {
      {"older than flash", stale, true},
      {"one byte short", shortFile, true},
      {"without corrections", uncalibrated, true},
      {"as new as flash", current, false},
  };
  for (const Case& c : cases) {
    // Plugged in the boot program, so that the open reads the flash header and has a date to
    // compare. A unit already running is opened from the cache without its flash, as the test
    // before shows.
    std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kBoot);
    WriteCache(c.file);
    std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError);
    EXPECT_FALSE(transport->CalibrationInvalid()) << c.name;
    EXPECT_EQ(ReadCache(), c.replaced ? flash : c.file) << c.name;
    EXPECT_EQ(transport->CalibrationImage()[kCorrectionByte],
              c.replaced ? flash[kCorrectionByte] : c.file[kCorrectionByte])
        << c.name;
    transport.reset();
    Bus::Unplug(*unit);
  }
}

TEST_F(UsbTransportTest, DamagedCalibrationServesTheSessionButIsNeverCached) {
  Image badChecksum = Fixture(Model::kZR90B);
  badChecksum[kCorrectionByte] ^= 0x40;
  struct Case {
    const char* name;
    Model model;
    Image flash;
    std::optional<sim::PageRange> unreadable;
  };
  // The unreadable range starts at page 1024 + 32 x 20 = 1664 and covers one block of 32 pages,
  // block 20 counting from page 1024. That is beyond the nine header blocks, so the open gets its
  // header and meets the gap in the body.
  const Case cases[] = {
      {"ZR90 image failing its checksum", Model::kZR90B, badChecksum, std::nullopt},
      {"ZR80 flash that cannot be read whole",
       Model::kZR80A,
       {},
       sim::PageRange{1024 + 32 * 20, 32}},
  };
  for (const Case& c : cases) {
    std::shared_ptr<UsbUnit> unit = Plug(c.model, Program::kBoot, c.flash);
    unit->SetBootFaults({false, c.unreadable});
    std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError);
    EXPECT_TRUE(transport->CalibrationInvalid()) << c.name;
    EXPECT_FALSE(CacheExists()) << c.name;
    EXPECT_EQ(transport->TransferStatus(), zrNoError) << c.name << ": the stream is fine";
    EXPECT_EQ(unit->RunningProgram(), Program::kRun) << c.name;
    transport.reset();
    Bus::Unplug(*unit);
  }
  // The checksum case was used as read: the session sees the flash's bytes.
  std::shared_ptr<UsbUnit> unit = Plug(Model::kZR90B, Program::kBoot, badChecksum);
  std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError);
  EXPECT_TRUE(HoldsFlashImage(*transport, Model::kZR90B, badChecksum));
}

TEST_F(UsbTransportTest, FailedOpensLeaveNothingOpen) {
  Connect(zrDeviceNotFoundErr);

  std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80B, Program::kBoot);
  // The FPGA refuses to load, so the open fails halfway, with the unit already taken. It has to
  // give the unit back and clear the open mark, after which GetAllDevices offers it again.
  unit->SetBootFaults({true, std::nullopt});
  std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrFPGABootErr);
  EXPECT_FALSE(transport->IsConnected());
  EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial));
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_EQ(GetAllDevices().size(), 1u);

  // The unit is a ZR80B, yet the type reads ZR80A: this is the fallback for a transport that holds
  // no unit, so the type means something only while connected.
  EXPECT_EQ(transport->GetDeviceType(), zrDeviceTypeZR80A) << "not connected";
  EXPECT_FALSE(transport->PresetDevice());
  EXPECT_TRUE(transport->FullDataXfer(0, 32768, 100).timedOut);
  EXPECT_EQ(transport->TransferStatus(), zrConnectionLostErr);
}

TEST_F(UsbTransportTest, AUnitAlreadyOpenIsRefusedBeforeItIsTouched) {
  std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kRun);
  // With a cache at hand the running unit needs no preset, so it is still in its run program when
  // the second open is tried, and a preset sent by that one would show.
  WriteCache(Fixture(Model::kZR80A));
  std::unique_ptr<DeviceInterfaceUSB> first = Connect(zrNoError);

  uint64_t paused = 0;
  std::unique_ptr<DeviceInterfaceUSB> second = Connect(zrInvalidDeviceErr, &paused);
  EXPECT_EQ(paused, 0u) << "no preset reached the unit";
  EXPECT_FALSE(second->IsConnected());
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);

  AuxData aux;
  EXPECT_TRUE(first->GetAuxData(&aux)) << "the first transport still talks to it";
  EXPECT_EQ(aux.magic, aux::kMagic);
  // Destroying the refused transport must not clear the open mark, which belongs to the first;
  // another open could otherwise get at the unit in use.
  second.reset();
  EXPECT_TRUE(instrument::ManageDevices::IsOpen(kSerial)) << "the refused transport released nothing";
}

TEST_F(UsbTransportTest, BadTransfersLeaveTheStatusAtConnectionLost) {
  struct Case {
    const char* name;
    void (*inject)(const UsbUnit&);
  };
  const Case cases[] = {
      {"time-out",
       [](const UsbUnit& u) {
         Bus::InjectFault(u, sim::zr::kDataEndpoint,
                          Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
       }},
      {"short block",
       [](const UsbUnit& u) { Bus::InjectFault(u, sim::zr::kDataEndpoint, Fault::Shorten(100)); }},
      {"unit gone", [](const UsbUnit& u) { Bus::Unplug(u); }},
  };
  WriteCache(Fixture(Model::kZR80A));
  for (const Case& c : cases) {
    std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kRun);
    std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError);
    AuxData aux;
    ASSERT_TRUE(transport->GetAuxData(&aux)) << c.name;
    c.inject(*unit);
    EXPECT_FALSE(transport->GetAuxData(&aux)) << c.name;
    EXPECT_EQ(transport->TransferStatus(), zrConnectionLostErr) << c.name;
    // The result is not looked at: after a single fault this transfer may well succeed, and the
    // status has to stay bad either way.
    transport->GetAuxData(&aux);
    EXPECT_EQ(transport->TransferStatus(), zrConnectionLostErr) << c.name << ": sticky";
    transport.reset();
    Bus::UnplugAll();
  }
}

TEST_F(UsbTransportTest, StreamAlignmentGetsOnePresetAndReopen) {
  struct Case {
    const char* name;
    int lostTransfers;  // the drain's, then one per exchange
    uint64_t pausedMs;
  };
  const Case cases[] = {
      {"answered in the 15th exchange", 1 + 14, 0},
      // Preset (3000 ms), flash header reads (9 x 100 ms), FPGA poll (750
      // ms), boot-to-run restart (3000 ms).
      {"answered only in the 16th exchange", 1 + 15, 3000 + 900 + 750 + 3000},
  };
  WriteCache(Fixture(Model::kZR80A));
  for (const Case& c : cases) {
    std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kRun);
    // Injected between plugging and opening, so the faults fall on the alignment inside Connect.
    // With 15 lost transfers the drain and 14 exchanges fail and the 15th answers. With 16 that
    // exchange is lost as well, and the open presets the unit and starts over, with the faults
    // used up by then.
    Bus::InjectFault(*unit, sim::zr::kDataEndpoint,
                     Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT, c.lostTransfers));
    uint64_t paused = 0;
    std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError, &paused);
    // Transfer time-outs run in real time and do not move the fake clock, so the totals are exact:
    // 0, or 3000 + 900 + 750 + 3000 = 7650 ms.
    EXPECT_EQ(paused, c.pausedMs) << c.name;
    EXPECT_EQ(transport->TransferStatus(), zrNoError) << c.name;
    transport.reset();
    Bus::Unplug(*unit);
  }
}

TEST_F(UsbTransportTest, AlignmentGivesUpOnAUnitThatKeepsStreaming) {
  std::shared_ptr<instrument_test::ScriptedUnit> unit =
      instrument_test::PlugScripted(sim::zr::Describe(Model::kZR80A, Program::kRun, kSerial));
  unit->SetStreaming(true);
  DeviceInterfaceUSB transport(kUsbPacketBytes);
  // Takes the handle directly, as Connect would run an alignment of its own before the call under
  // test.
  ASSERT_TRUE(transport.ConnectSimple(GetUSBDeviceHandleBySerial(kSerial)));
  // The empty budget sets no time limit, so it is the alignment's own cap on draining that ends
  // the call.
  EXPECT_FALSE(transport.AlignXfers(instrument::stream_alignment::Budget{}));
  EXPECT_TRUE(unit->OutPackets().empty()) << "no exchange before the queue ran dry";
  // Every read was good, yet the stream is not proven: the next call must
  // not take what the unit still sends as its own data.
  EXPECT_EQ(transport.TransferStatus(), zrConnectionLostErr);
}

// A unit that takes commands but sends nothing: without a budget the
// alignment runs its sixteen exchanges (1.7 s); with one it gives up within
// it, the lost connection left in the status.
TEST_F(UsbTransportTest, AlignmentWithinABudgetGivesUpOnAUnitThatStoppedAnswering) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kBudget = std::chrono::milliseconds(300);
  std::shared_ptr<UsbUnit> unit = Plug(Model::kZR80A, Program::kRun);
  WriteCache(Fixture(Model::kZR80A));
  std::unique_ptr<DeviceInterfaceUSB> transport = Connect(zrNoError);
  unit->Analyzer().SetFaults({.stopsAnswering = true});
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(transport->AlignXfers(instrument::stream_alignment::Budget(kBudget)));
  const Clock::duration took = Clock::now() - start;
  // Measured in real time, since bus time-outs do not run on the fake clock. The window is 200 to
  // 700 ms: less would mean the budget was not used, more that it was not kept.
  EXPECT_GE(took, kBudget - std::chrono::milliseconds(100)) << "gave up before the budget ran out";
  // Room for a loaded host; far below the exchanges' 1.7 s.
  EXPECT_LT(took, kBudget + std::chrono::milliseconds(400));
  EXPECT_EQ(transport->TransferStatus(), zrConnectionLostErr);
}

TEST_F(UsbTransportTest, BootToRunStartsTheRunProgramOnlyWhereNeeded) {
  struct Case {
    const char* name;
    Program program;
    uint64_t pausedMs;
  };
  // 750 ms for one FPGA poll and 3000 for the restart. The total is exact and has no share for
  // header reads of 100 ms each, so the sequence does not go through the calibration flash.
  const Case cases[] = {
      {"boot program", Program::kBoot, 750 + 3000},
      {"run program, left alone", Program::kRun, 0},
  };
  for (const Case& c : cases) {
    std::shared_ptr<UsbUnit> unit = Plug(Model::kZR90B, c.program);
    const uint64_t start = instrument::GetSystemTicks();
    EXPECT_EQ(ExecuteBootToRunSequence(kSerial), zrNoError) << c.name;
    EXPECT_EQ(instrument::GetSystemTicks() - start, c.pausedMs) << c.name;
    EXPECT_EQ(unit->RunningProgram(), Program::kRun) << c.name;
    // The sequence opens and closes the unit by itself, given only its serial, so a transport can
    // open it afterwards.
    EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial)) << c.name;
    Bus::Unplug(*unit);
  }
  EXPECT_EQ(ExecuteBootToRunSequence(kSerial), zrDeviceNotFoundErr);
}

}  // namespace

}  // namespace zr_test
