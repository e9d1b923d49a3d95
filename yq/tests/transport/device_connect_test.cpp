// The connect sequence against the simulated YQ70: which program the unit
// runs and what the cache file holds decide between the cache and the flash;
// only a complete image that passes its check is cached; units that do not
// get ready, vanish, or cannot be read or aligned leave nothing open; a unit
// this process has open already is not touched.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "sim/usb/bus.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/usb_discovery.h"
#include "yq/core/transport/command_list.h"
#include "yq/tests/transport/unit_fixture.h"
#include "instrument/units/manage_devices.h"

namespace yq_test {
namespace {

using sim::yq::Program;
using sim::yq::UsbUnit;

// The 64 reads of 32 pages that make up the image; the header is its first.
constexpr int kWholeImageReads = 64;

// The size test has to come first: std::equal is given no end for the second range, so a shorter
// `image` would be read past its end. With && the comparison is skipped when the sizes differ, and
// an unconnected transport with an empty image simply fails to match.
bool Holds(const yq::DeviceInterface& transport, const Image& image) {
  const auto held = transport.CalImage();
  return held.size() == image.size() && std::equal(held.begin(), held.end(), image.begin());
}

// Adds nothing to UnitTest but the suite name. A fresh fixture per test means a fresh data folder,
// so no cache file carries over from one test to another; within a test that loops, the loop has
// to reset the cache itself.
class ConnectTest : public UnitTest {};

TEST_F(ConnectTest, RunUnitWithCacheOpensWithoutReadingFlash) {
  // The two images differ in date (86400 seconds, one day) and in their mark byte (1 against 2),
  // so the Holds check below can match just one of them and shows which source was used.
  const Image cached = SignedImage(kCalDate, 1);
  WriteCache(cached);
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun, SignedImage(kCalDate + 86400, 2));

  yq::DeviceInterface transport;
  ASSERT_EQ(transport.Connect(kSerial), yqNoError);
  EXPECT_TRUE(transport.IsConnected());
  EXPECT_EQ(transport.SerialNumber(), kSerial);
  EXPECT_TRUE(Holds(transport, cached)) << "the cache is believed, even against newer flash";
  EXPECT_FALSE(transport.CorrectionsInvalid());
  EXPECT_EQ(transport.TransferStatus(), yqNoError) << "cleared by the alignment";
  EXPECT_EQ(unit->FlashActivity().reads, 0);
  EXPECT_EQ(unit->Requests().presets, 0);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);

  EXPECT_TRUE(instrument::ManageDevices::IsOpen(kSerial));
  EXPECT_TRUE(yq::GetAllDevices().empty()) << "an open unit is not offered";
  // Disconnected by hand rather than by the destructor, because the checks that follow need the
  // serial released while the test is still running.
  transport.Disconnect();
  EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial));
  EXPECT_EQ(yq::GetAllDevices().size(), 1u);
}

TEST_F(ConnectTest, UnitWithoutCacheGoesThroughBootFlashAndCacheIntoRun) {
  const Program programs[] = {Program::kRun, Program::kBoot};
  for (const Program program : programs) {
    SCOPED_TRACE(program == Program::kRun ? "from the run program" : "from the boot program");
    // The pass before this one left a cache dated like the flash. If it stayed, the second pass
    // would stop after the header read and the count of 64 reads would fail.
    std::filesystem::remove(CachePath());
    const Image flash = SignedImage(kCalDate, 3);
    std::shared_ptr<UsbUnit> unit = Plug(program, flash);

    yq::DeviceInterface transport;
    ASSERT_EQ(transport.Connect(kSerial), yqNoError);
    // Flash is read from the boot program, so a unit found in its run program needs one preset to
    // get there. A unit already in boot needs none.
    EXPECT_EQ(unit->Requests().presets, program == Program::kRun ? 1 : 0);
    EXPECT_EQ(unit->FlashActivity().reads, kWholeImageReads);
    EXPECT_EQ(unit->Requests().bootToRunCommands, 1);
    EXPECT_EQ(unit->RunningProgram(), Program::kRun);
    EXPECT_TRUE(Holds(transport, flash));
    EXPECT_FALSE(transport.CorrectionsInvalid());
    EXPECT_EQ(ReadCache(), flash);
    EXPECT_EQ(FilesInDataFolder(), 1u) << "no temporary file left behind";
    EXPECT_EQ(unit->Requests().unhandledBootWords, 0) << "the host sent only words the unit acts on";
    EXPECT_EQ(unit->Analyzer().UnhandledWords(), 0u);
    transport.Disconnect();
    // Both passes plug a unit with the same serial, so the old one must leave the bus before the
    // next Plug, or the lookup by serial would have two candidates.
    sim::usb::Bus::Unplug(*unit);
  }
}

TEST_F(ConnectTest, BootUnitKeepsACurrentCacheAndReplacesAnOlderShortOrDamagedOne) {
  const Image flash = SignedImage(kCalDate, 4);
  const Image sameDate = SignedImage(kCalDate, 5);
  // One day older than the flash with a valid signature, so its date is the sole reason to replace
  // it.
  const Image older = SignedImage(kCalDate - 86400, 6);
  // The iterator range stops one byte before the end. The content is otherwise that of the flash,
  // date included, which leaves the length as the only thing wrong with it.
  const Image shortFile(flash.begin(), flash.end() - 1);
  // Copied from the image that is kept in the first case, so date and length are acceptable and
  // the flipped bit alone decides. The flip comes after signing, which leaves the stored checksum
  // as it was.
  Image damaged = sameDate;
  damaged[0x100001] ^= 0x01;  // inside the checksum's range

  struct Case {
    const char* name;
    // A reference, not a copy: the images above must outlive the table, so they are named locals
    // and not temporaries.
    const Image& file;
    bool kept;
  };
  const Case cases[] = {
      {"as new as the flash", sameDate, true},
      {"older than the flash", older, false},
      {"one byte short", shortFile, false},
      {"failing its checksum", damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCache(c.file);
    std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot, flash);
    yq::DeviceInterface transport;
    ASSERT_EQ(transport.Connect(kSerial), yqNoError);
    EXPECT_FALSE(transport.CorrectionsInvalid());
    // The date sits in the header, so one read is enough to keep the cache. When the cache is
    // replaced, that header read counts as the first of the 64, which makes the total 64 and not
    // 65.
    EXPECT_EQ(unit->FlashActivity().reads, c.kept ? 1 : kWholeImageReads);
    EXPECT_TRUE(Holds(transport, c.kept ? c.file : flash));
    // The marks 4, 5 and 6 tell the images apart: a kept file must be unchanged byte for byte, and
    // a rejected one must have been overwritten with the flash image.
    EXPECT_EQ(ReadCache(), c.kept ? c.file : flash);
    transport.Disconnect();
    sim::usb::Bus::Unplug(*unit);
  }
}

TEST_F(ConnectTest, ImageFailingItsChecksumIsUsedButNeverCached) {
  Image flash = SignedImage(kCalDate, 7);
  // Changed after Sign(), so the image is complete and dated but no longer agrees with its own
  // checksum.
  flash[0x100002] ^= 0x10;
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot, flash);

  yq::DeviceInterface first;
  ASSERT_EQ(first.Connect(kSerial), yqNoError);
  EXPECT_TRUE(first.CorrectionsInvalid()) << "the open reports invalid calibration data";
  EXPECT_TRUE(Holds(first, flash));
  EXPECT_FALSE(CacheExists());
  // Needed before the second connect: a serial that is still open in this process is refused with
  // yqInvalidDeviceErr.
  first.Disconnect();

  yq::DeviceInterface second;
  ASSERT_EQ(second.Connect(kSerial), yqNoError);
  EXPECT_TRUE(second.CorrectionsInvalid());
  // The counter runs on over both sessions of the same unit: 64 reads for the first and 64 for the
  // second make 128. A cache file written by the first would have left it lower.
  EXPECT_EQ(unit->FlashActivity().reads, 2 * kWholeImageReads) << "read from flash again";
}

TEST_F(ConnectTest, UnitWithoutCalibrationKeepsTheErasedImageAndCachesNothing) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot, Image(yq::kCalImageBytes, 0xFF));
  yq::DeviceInterface transport;
  ASSERT_EQ(transport.Connect(kSerial), yqNoError);
  EXPECT_FALSE(transport.CorrectionsInvalid());
  EXPECT_TRUE(Holds(transport, Image(yq::kCalImageBytes, 0xFF)));
  // The header read already shows the flash to be erased, so the other 63 reads are skipped. The
  // transport still holds a full-size image of 0xFF bytes, and the missing calibration is not
  // reported as invalid.
  EXPECT_EQ(unit->FlashActivity().reads, 1);
  EXPECT_FALSE(CacheExists());
}

TEST_F(ConnectTest, FailuresLeaveNothingOpen) {
  struct Case {
    const char* name;
    sim::yq::BootFaults boot;
    std::optional<sim::yq::PageRange> failReads;
    YqStatus status;
    bool cached;  // the image was read whole before the failure
  };
  // The image starts at flash page 4096, so a fault there hits the header read. Page 4096 + 32 *
  // 40 = 5376 is the first page of the 41st read, which lets the header and 39 more reads succeed
  // before the failure. The last case fails after the image has been read and checked, so its
  // cache file stays although the connect fails.
  const Case cases[] = {
      {"never gets ready", {.neverReady = true}, std::nullopt, yqBootErr, false},
      {"header read fails", {}, sim::yq::PageRange{4096, 1}, yqConnectionLostErr, false},
      {"image read fails", {}, sim::yq::PageRange{4096 + 32 * 40, 1}, yqConnectionLostErr, false},
      {"vanishes on boot-to-run", {.vanishesOnBootToRun = true}, std::nullopt, yqBootErr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the cases independent of their order: a cache file left by one case would make
    // CacheExists() true in the next.
    std::filesystem::remove(CachePath());
    std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot);
    // The faults are set after Plug and before Connect, so they are in place for the first request
    // the connect sequence makes.
    unit->SetBootFaults(c.boot);
    unit->SetFlashFaults({c.failReads});
    yq::DeviceInterface transport;
    EXPECT_EQ(transport.Connect(kSerial), c.status);
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial));
    EXPECT_EQ(CacheExists(), c.cached);
    sim::usb::Bus::Unplug(*unit);
  }
}

TEST_F(ConnectTest, AlignmentGivesUpAfterSixteenAuxFetches) {
  // With a cache the run unit goes straight to alignment, without a preset for reading flash. The
  // one preset counted below can therefore only come from giving up.
  WriteCache(SignedImage());
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  unit->Analyzer().SetFaults({.stopsAnswering = true});
  yq::DeviceInterface transport;
  EXPECT_EQ(transport.Connect(kSerial), yqConnectionLostErr);
  EXPECT_EQ(unit->Analyzer().Sent().auxOnlyFetches, 16);
  EXPECT_EQ(unit->Requests().presets, 1) << "sent back to its boot program";
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial));
}

// Reads that fail (rather than time out) took no answer, but the unit may
// still hold what they asked for, which the first sweep would take as its
// own: the open fails with the transport's status instead.
TEST_F(ConnectTest, AlignmentFailsOnFailedReads) {
  const libusb_transfer_status failures[] = {LIBUSB_TRANSFER_ERROR, LIBUSB_TRANSFER_STALL};
  for (const libusb_transfer_status failure : failures) {
    SCOPED_TRACE(failure);
    // A valid cache keeps the flash out of the sequence, so the injected fault on the data
    // endpoint meets the alignment reads.
    WriteCache(SignedImage());
    std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
    sim::usb::Bus::InjectFault(*unit, sim::yq::kDataEndpoint, sim::usb::Fault::EndWithStatus(failure, 5));
    yq::DeviceInterface transport;
    EXPECT_EQ(transport.Connect(kSerial), yqConnectionLostErr);
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_FALSE(instrument::ManageDevices::IsOpen(kSerial));
    sim::usb::Bus::Unplug(*unit);
  }
}

TEST_F(ConnectTest, AlignmentDrainsWhatAnEarlierSessionLeftQueued) {
  WriteCache(SignedImage());
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  yq::DeviceInterface transport;
  ASSERT_EQ(transport.Connect(kSerial), yqNoError);
  // Data nobody read: three 32 KiB units of a fetch the session abandoned.
  yq::CommandList leftOver;
  // A fetch of 12 yields three answers of 32 KiB, as a fetch of 4 yields one. They are sent for
  // but never read, so they stay queued ahead of later answers.
  leftOver.StartNewCommand();
  leftOver.AddFetchIQ(12, 0);
  ASSERT_TRUE(transport.SendCommands(leftOver));
  EXPECT_TRUE(transport.AlignXfers());
  EXPECT_EQ(transport.TransferStatus(), yqNoError);

  yq::CommandList aux;
  aux.StartNewCommand();
  aux.AddFetchAux(4);
  ASSERT_TRUE(transport.SendCommands(aux));
  const instrument::XferResult reply = transport.FullDataXfer(0, 32768, 2000);
  ASSERT_TRUE(reply.Good());
  // The first word is put together low byte first: 0x31, 0x58, 0x55, 0x41 give 0x41555831.
  // Leftover IQ data at the head of the stream would give another value.
  EXPECT_EQ(reply.data[0] | reply.data[1] << 8 | reply.data[2] << 16 | reply.data[3] << 24, 0x41555831)
      << "the next read is the answer to the next request";
}

TEST_F(ConnectTest, UnitOpenInThisProcessIsRefusedUntouched) {
  WriteCache(SignedImage());
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  yq::DeviceInterface first;
  ASSERT_EQ(first.Connect(kSerial), yqNoError);
  // Taken after the first connect, whose own alignment already sent fetches and whose polls are
  // counted too. The second connect is measured by the difference, which must be zero.
  const int fetches = unit->Analyzer().Sent().fetchWords;
  const int polls = unit->Requests().statusPolls;

  yq::DeviceInterface second;
  EXPECT_EQ(second.Connect(kSerial), yqInvalidDeviceErr);
  EXPECT_EQ(unit->Analyzer().Sent().fetchWords, fetches) << "no alignment drained the first's stream";
  EXPECT_EQ(unit->Requests().statusPolls, polls);
  EXPECT_EQ(unit->Requests().presets, 0);
  EXPECT_TRUE(first.IsConnected());
  EXPECT_TRUE(instrument::ManageDevices::IsOpen(kSerial));
  EXPECT_EQ(second.Connect(kSerial + 1), yqDeviceNotFoundErr) << "another serial: not attached";
}

TEST_F(ConnectTest, BootToRunLeavesARunningUnitAlone) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  // Works from the serial number alone, with no DeviceInterface. A unit already in its run program
  // counts as success, and the call returns before it polls the status or sends the boot-to-run
  // command.
  EXPECT_EQ(yq::ExecuteBootToRunSequence(kSerial), yqNoError);
  EXPECT_EQ(unit->Requests().statusPolls, 0);
  EXPECT_EQ(unit->Requests().bootToRunCommands, 0);
  EXPECT_EQ(yq::ExecuteBootToRunSequence(kSerial + 1), yqDeviceNotFoundErr);
}

}  // namespace
}  // namespace yq_test
