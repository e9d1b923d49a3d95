// The maintenance exports against simulated units: what reaches the unit's
// flash, the image size rules, and the failures they must not hide.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/wz/command_packet.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

// Flash is read in 64 KiB pages but written in 256-byte ones, so read page 8 begins at byte
// 524288, which is write page 2048.
constexpr size_t kReadPageBytes = 0x10000;
// Byte offset within read page 8. The 201 two-byte entries take bytes 768 to 1169, so the table
// spans two 256-byte write pages.
constexpr size_t kCoreBandBiasOffset = 768;

// The tests address their unit as device 0, so only one may be open at a time. Most compare two
// views: the status an export returns, and what the simulated unit received or now holds in flash.
class WzMaintenance : public UnitTest {
 protected:
  // Opens a unit of `model` as device 0.
  std::shared_ptr<sim::wz::UsbUnit> Open(Model model, sim::wz::CalImageOptions image = {}) {
    // The serial number is the same for each model, so a test that opens several must close and
    // unplug one before it opens the next.
    auto unit = Plug(model, 10000001, image);
    int32_t device = -1;
    EXPECT_EQ(wzOpenDevice(&device), wzNoError);
    EXPECT_EQ(device, 0);
    return unit;
  }

  // Counts the page writes in the unit's whole command record, so callers take the count before a
  // call and compare the difference.
  static size_t PageWrites(const sim::wz::UsbUnit& unit) { return Commands(unit, sim::wz::kWriteFlashPage).size(); }

  // Words lie in flash low byte first. Both bytes must be in the same read page: nothing here
  // carries over to the next one.
  static uint16_t FlashWord(const sim::wz::UsbUnit& unit, size_t readPage, size_t offset) {
    const std::vector<uint8_t> page = unit.FlashPage(readPage);
    return static_cast<uint16_t>(page[offset] | page[offset + 1] << 8);
  }
};

TEST_F(WzMaintenance, Fx3ImageIsWrittenInWholePagesPaddedWithErasedBytes) {
  struct Case {
    int32_t len;
    wzStatus status;
    size_t pages;
  };
  // 300 bytes need two pages, the second holding 44 image bytes and 212 of filler. An empty image
  // succeeds without a write, 262144 bytes fill exactly 1024 pages, and one byte more is refused
  // before any page goes out.
  const Case cases[] = {{300, wzNoError, 2}, {0, wzNoError, 0}, {262144, wzNoError, 1024}, {262145, wzNotSupportedErr, 0}};
  auto unit = Open(Model::kWZ50C2);
  std::vector<uint8_t> image(262145);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  for (const Case& c : cases) {
    // Each case starts from erased flash, since programming can only clear bits and an earlier
    // image would otherwise mix with the next.
    ASSERT_EQ(wzAdminClearFlash(0), wzNoError);
    const size_t before = PageWrites(*unit);
    EXPECT_EQ(wzAdminWriteFX3(0, image.data(), c.len), c.status) << c.len;
    EXPECT_EQ(PageWrites(*unit) - before, c.pages) << c.len;
    if (c.len == 300) {
      const std::vector<uint8_t> flash = unit->FlashPage(0);
      EXPECT_TRUE(std::equal(image.begin(), image.begin() + 300, flash.begin()));
      EXPECT_TRUE(std::all_of(flash.begin() + 300, flash.end(), [](uint8_t b) { return b == 0xFF; }));
    }
  }
  bool has = false;
  // The last case was refused after its erase, so the flash is blank here and this write needs no
  // erase of its own.
  ASSERT_EQ(wzAdminWriteFX3(0, image.data(), 300), wzNoError);
  EXPECT_EQ(wzAdminFlashHasFX3(0, has), wzNoError);
  EXPECT_TRUE(has);
  ASSERT_EQ(wzAdminClearFlash(0), wzNoError);
  EXPECT_EQ(wzAdminFlashHasFX3(0, has), wzNoError);
  EXPECT_FALSE(has);
}

// Checks that the size by device type, the size read back and the only size accepted for writing
// are the same number for each model.
TEST_F(WzMaintenance, CalibrationImageHasTheModelsSizeBothWays) {
  struct Case {
    Model model;
    int32_t size;
  };
  for (const Case& c : {Case{Model::kWZ50A, 398384}, Case{Model::kWZ50C2, 603472}, Case{Model::kWZ50D, 676268}}) {
    auto unit = Open(c.model);
    int32_t type = 0;
    ASSERT_EQ(wzGetDeviceType(0, &type), wzNoError);
    EXPECT_EQ(wzCalGetCalDataSize(type), c.size);

    // Twelve read pages are 786432 bytes, more than the largest image of 676268, so one buffer
    // serves all three models.
    std::vector<uint8_t> image(12 * kReadPageBytes, 0);
    int32_t size = 0;
    ASSERT_EQ(wzAdminReadCalData(0, image.data(), &size), wzNoError);
    EXPECT_EQ(size, c.size);
    // The first 256 bytes come back as erased bytes whatever the flash holds there; the comparison
    // with flash therefore starts at byte 256. The buffer was zeroed, so the 0xFF values must come
    // from the call.
    EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 256, [](uint8_t b) { return b == 0xFF; }));
    const std::vector<uint8_t> flash = unit->FlashPage(8);
    EXPECT_TRUE(std::equal(image.begin() + 256, image.begin() + kReadPageBytes, flash.begin() + 256));

    // Another model's size is refused before anything is written.
    const size_t before = PageWrites(*unit);
    // Picks a size that is valid for some other model, so the refusal must depend on the open unit
    // and not just on a list of known sizes.
    const int32_t wrong = c.size == 398384 ? 603472 : 398384;
    EXPECT_EQ(wzAdminWriteCalData(0, image.data(), wrong), wzInvalidFileSizeErr);
    EXPECT_EQ(PageWrites(*unit), before);
    ASSERT_EQ(wzCloseDevice(0), wzNoError);
    sim::usb::Bus::UnplugAll();
  }
  // Types outside the known models give size 0 rather than an error status.
  EXPECT_EQ(wzCalGetCalDataSize(0), 0);
  EXPECT_EQ(wzCalGetCalDataSize(4), 0);
}

TEST_F(WzMaintenance, CalibrationImageIsWrittenFromPage2048) {
  auto unit = Open(Model::kWZ50C2);
  std::vector<uint8_t> image(603472);
  // Values run from 0 to 250, so none looks like an erased byte, and the period of 251 does not
  // line up with 256-byte pages, so a misplaced page would show.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  ASSERT_EQ(wzAdminClearFlash(0), wzNoError);
  ASSERT_EQ(wzAdminWriteCalData(0, image.data(), static_cast<int32_t>(image.size())), wzNoError);
  // 603472 bytes are 2357 full pages and 80 bytes over, hence 2358 writes.
  EXPECT_EQ(PageWrites(*unit), (image.size() + 255) / 256);
  // The image ends in read page 8 + 9 = 17, with 13648 bytes there. The byte after them is in the
  // last written page, so it must be filler of 0xFF.
  const std::vector<uint8_t> last = unit->FlashPage(8 + image.size() / kReadPageBytes);
  const size_t tail = image.size() % kReadPageBytes;
  EXPECT_TRUE(std::equal(image.end() - static_cast<std::ptrdiff_t>(tail), image.end(), last.begin()));
  EXPECT_EQ(last[tail], 0xFF);
}

TEST_F(WzMaintenance, HeaderProbeIgnoresTheFirmwareBytes) {
  auto unit = Open(Model::kWZ50C2);
  ASSERT_EQ(wzAdminClearFlash(0), wzNoError);
  std::vector<uint8_t> page(256, 0xFF);
  // Only these two bytes differ from erased flash, and the probe must still report no header.
  page[10] = 0x0C;
  page[11] = 0x00;
  ASSERT_EQ(wzAdminWriteFlash(0, 2048, page.data()), wzNoError);
  bool has = true;
  EXPECT_EQ(wzAdminFlashHasHeader(0, has), wzNoError);
  EXPECT_FALSE(has);
  page[0] = 0x01;
  // No erase is needed before this second write: it only clears bits in byte 0 and repeats the
  // other bytes as they are.
  ASSERT_EQ(wzAdminWriteFlash(0, 2048, page.data()), wzNoError);
  EXPECT_EQ(wzAdminFlashHasHeader(0, has), wzNoError);
  EXPECT_TRUE(has);
  EXPECT_EQ(wzAdminFlashHasCorrections(0, has), wzNoError);
  EXPECT_FALSE(has);
}

TEST_F(WzMaintenance, CoreBandBiasIsWrittenOnceIntoFlash) {
  // The table has to be absent from the unit's flash at first, because the write is accepted only
  // then.
  sim::wz::CalImageOptions image;
  image.withCoreBandBias = false;
  auto unit = Open(Model::kWZ50D, image);
  bool has = true;
  ASSERT_EQ(wzAdminFlashHasCBB(0, has), wzNoError);
  EXPECT_FALSE(has);

  std::vector<uint16_t> table(201);
  // Entries run from 1000 to 1600, each different, so a shifted or swapped word fails at its own
  // index.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(1000 + 3 * i);
  ASSERT_EQ(wzAdminWriteCoreBandBias(0, table.data()), wzNoError);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(FlashWord(*unit, 8, kCoreBandBiasOffset + 2 * i), table[i]) << i;
  }
  EXPECT_EQ(wzAdminFlashHasCBB(0, has), wzNoError);
  EXPECT_TRUE(has);

  // Programming clears bits only: a second table would corrupt the first.
  const size_t before = PageWrites(*unit);
  EXPECT_EQ(wzAdminWriteCoreBandBias(0, table.data()), wzDeviceNotConfiguredErr);
  EXPECT_EQ(PageWrites(*unit), before);
}

// Each new value takes the next free two-byte slot, here byte 258 after the used one at 256, and
// leaves the earlier value in place. The free count drops by one.
TEST_F(WzMaintenance, TuningWordIsAppendedToTheListInFlash) {
  auto unit = Open(Model::kWZ50D);  // one slot used: 40000
  int32_t free = 0;
  ASSERT_EQ(wzAdminGetAvailableTuningWrites(0, &free), wzNoError);
  ASSERT_EQ(wzAdminWriteNewTuningValue(0, 41000), wzNoError);
  int32_t after = 0;
  ASSERT_EQ(wzAdminGetAvailableTuningWrites(0, &after), wzNoError);
  EXPECT_EQ(after, free - 1);
  EXPECT_EQ(FlashWord(*unit, 8, 256), 40000);
  EXPECT_EQ(FlashWord(*unit, 8, 258), 41000);
}

TEST_F(WzMaintenance, ModelSpecificExportsRefuseOtherModels) {
  Open(Model::kWZ50A);
  int32_t rev = 0;
  EXPECT_EQ(wzAdminGetWZ50CRev(0, &rev), wzNotSupportedErr);
  // Refused queries still set their outputs: the revision becomes -1 and the flag false, so a
  // caller that ignores the status does not read a stale value.
  EXPECT_EQ(rev, -1);
  bool has = true;
  EXPECT_EQ(wzAdminFlashHasCBB(0, has), wzNotSupportedErr);
  EXPECT_FALSE(has);
  int32_t count = 0;
  uint8_t gains[310] = {};
  const uint16_t table[201] = {};
  EXPECT_EQ(wzAdminGetAvailableTuningWrites(0, &count), wzNotSupportedErr);
  EXPECT_EQ(wzAdminWriteNewTuningValue(0, 1), wzNotSupportedErr);
  EXPECT_EQ(wzAdminAddTimebaseCorrection(0, 0.5), wzNotSupportedErr);
  EXPECT_EQ(wzAdminApplyRoughGain(0, gains, gains), wzNotSupportedErr);
  EXPECT_EQ(wzAdminWriteCoreBandBias(0, table), wzNotSupportedErr);
  EXPECT_EQ(wzAdmin50DSetTimebase(0, 1), wzNotSupportedErr);
}

TEST_F(WzMaintenance, FailedFlashTransfersAreReportedNotHidden) {
  auto unit = Open(Model::kWZ50C2);
  sim::wz::UnitFaults faults;
  faults.shortFlashRead = true;
  unit->SetFaults(faults);
  // 0x140000 bytes are 20 read pages, room for the full flash read below.
  std::vector<uint8_t> dst(0x140000);
  EXPECT_EQ(wzAdminReadFlash(0, 0, dst.data()), wzDeviceConnectionErr);
  bool has = true;
  EXPECT_EQ(wzAdminFlashHasFX3(0, has), wzDeviceConnectionErr);
  EXPECT_FALSE(has) << "a failed probe read must not report an image present";
  EXPECT_EQ(wzAdminReadFullFlash(0, dst.data()), wzDeviceConnectionErr);

  // With the unit gone the writes themselves must fail; the short-read fault above affected only
  // reads.
  sim::usb::Bus::Unplug(*unit);
  const std::vector<uint8_t> image(300, 0);
  EXPECT_EQ(wzAdminWriteFlash(0, 0, image.data()), wzDeviceConnectionErr);
  EXPECT_EQ(wzAdminWriteFX3(0, image.data(), 300), wzDeviceConnectionErr);
}

TEST_F(WzMaintenance, FlashTrafficIsRefusedWhileStreaming) {
  auto unit = Open(Model::kWZ50D);
  // Forces the mode without starting a stream, so any command counted below would come from the
  // calls under test.
  DeviceOf(0).SetModeForTesting(kModeIQ);
  std::vector<uint8_t> bytes(0x140000, 0);
  int32_t size = 0;
  bool has = false;
  const std::vector<std::function<wzStatus()>> calls = {
      [&] { return wzAdminWriteFlash(0, 0, bytes.data()); },
      [&] { return wzAdminReadFlash(0, 0, bytes.data()); },
      [&] { return wzAdminClearFlash(0); },
      [&] { return wzAdminFlashHasFX3(0, has); },
      [&] { return wzAdminFlashHasCBB(0, has); },
      [&] { return wzAdminReadFullFlash(0, bytes.data()); },
      [&] { return wzAdminReadCalData(0, bytes.data(), &size); },
      [&] { return wzAdminWriteFX3(0, bytes.data(), 300); },
      [&] { return wzAdminWriteNewTuningValue(0, 1); },
  };
  // Counts commands of every kind, not just page writes, so a read or an erase sent before the
  // refusal would be caught too.
  const size_t before = unit->Received().size();
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), wzDeviceNotIdleErr) << i;
  EXPECT_EQ(unit->Received().size(), before);
  // Puts the device back to idle, as no real stream exists to be stopped when the test ends.
  DeviceOf(0).SetModeForTesting(kModeIdle);
}

TEST_F(WzMaintenance, DeviceNumberThenPointersAreChecked) {
  Open(Model::kWZ50C2);
  bool has = false;
  EXPECT_EQ(wzAdminFlashHasFX3(1, has), wzDeviceNotOpenErr);
  EXPECT_EQ(wzAdminCBBIsFresh(0, nullptr), wzNullPtrErr);
  EXPECT_EQ(wzAdminReadCalData(0, nullptr, nullptr), wzNullPtrErr);
  // Both arguments are bad here, and the device number's error wins. On an open device a null
  // image is refused even at length 0, though a valid pointer with length 0 succeeds.
  EXPECT_EQ(wzAdminWriteFX3(-1, nullptr, 0), wzDeviceNotOpenErr);
  EXPECT_EQ(wzAdminWriteFX3(0, nullptr, 0), wzNullPtrErr);
}

TEST_F(WzMaintenance, FpgaWordComesFromTheDataTrailers) {
  Open(Model::kWZ50A);
  uint32_t id = 0;
  EXPECT_EQ(wzAdminGetFPGAid(0, nullptr), wzNullPtrErr);
  ASSERT_EQ(wzAdminGetFPGAid(0, &id), wzNoError);
  EXPECT_EQ(id, DeviceOf(0).Decoder().FpgaWord());
}

TEST_F(WzMaintenance, IfAndLoOffsetsReachTheSweepInformation) {
  Open(Model::kWZ50C2);
  ASSERT_EQ(wzAdminSetIFOffset(0, 0.125, -2500.0, true), wzNoError);
  const SweepInfo& info = DeviceOf(0).GetSweepInfo();
  EXPECT_EQ(info.ifOffsetOverride, 0.125);
  EXPECT_EQ(info.loOffset, -2500.0);
  EXPECT_TRUE(info.useIfOffsetOverride);
  // The refused calls pass false for the flag, the opposite of what was stored, and one finite
  // offset each, so validation has to finish before anything is stored.
  EXPECT_EQ(wzAdminSetIFOffset(0, std::nan(""), 0.0, false), wzInvalidParameterErr);
  EXPECT_EQ(wzAdminSetIFOffset(0, 0.0, INFINITY, false), wzInvalidParameterErr);
  EXPECT_TRUE(info.useIfOffsetOverride) << "a refused call changes nothing";
  EXPECT_EQ(wzAdminSetIFOffset(1, 0.0, 0.0, false), wzDeviceNotOpenErr);
}

}  // namespace
}  // namespace wz_test
