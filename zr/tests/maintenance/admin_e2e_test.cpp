// The zrAdmin exports against simulated USB units: the timebase rewrite into
// flash followed by reopens that read the new value, the capture memory
// check, the front-end hooks with their family and range checks, the manual
// correction load (refused while an engine runs), and the IF correction
// filter of an image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sim/zr/cal_image_builder.h"
#include "sim/zr/calibration_fixture.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/api/device_table.h"
#include "zr/core/api/device_table_test_hooks.h"
#include "zr/core/zr_api.h"
#include "zr/core/device/zr_device.h"
#include "zr/tests/device/device_test_access.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::Model;
using sim::zr::Program;

// Plugs simulated units into the bus by serial number, opens them through the public API and runs
// the admin exports on the handle that comes back. A result is then read back through another
// export, from the simulated unit's registers, or from its flash or calibration image. Refused
// calls are tested next to accepted ones, so the tests also fix the order of the checks for null,
// range, family and running engine. Open devices sit in slots of a table shared with the API, so a
// test that closes a handle it got from Open also calls Forget on it. The last test needs no
// device and works on images in memory.
constexpr int kAdminSerial = 10008001;
// The page read below is taken to begin at image offset 0x40000, which leaves 0x40034 - 0x40000 =
// 0x34 as the index into the block.
constexpr size_t kTimebaseTableInPage = 0x34;  // ZR80 timebase DACs from image offset 0x40034

class Admin : public UsbDeviceTest {};

// The pointer's type picks the ZR80 form of the call. Each call returns a fresh copy, so a test
// must call it again after a change to see the new corrections. A failed read is only an EXPECT
// failure: the caller still gets a pointer.
std::unique_ptr<ZR80CalData> CalData80(int handle) {
  auto cal = std::make_unique<ZR80CalData>();
  EXPECT_EQ(zrAdminGetCalData(handle, cal.get()), zrNoError);
  return cal;
}

// The new value is checked in three places in turn: in the device reopened by the rewrite, after a
// normal close and open, and in the raw flash bytes.
TEST_F(Admin, NewTimebaseIsWrittenToFlashAndReadBackByEveryLaterOpen) {
  Plug(Model::kZR80A, kAdminSerial);
  const int h = Open(kAdminSerial);
  uint16_t dac = 0;
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &dac), zrNoError);
  // If the unit started with the new value, every check below would pass without a write.
  ASSERT_NE(dac, 0x7A31);

  // The clock stands before the calibration date: the new entry does not
  // make the flash look newer than the cache, so only a refreshed cache
  // keeps the unit from opening with its old value.
  ASSERT_EQ(zrAdminWriteNewTimebaseCal(h, 0x7A31), zrNoError);
  ASSERT_NE(DeviceAt(h), nullptr);  // reopened in the slot it had
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &dac), zrNoError);
  EXPECT_EQ(dac, 0x7A31);
  EXPECT_EQ(CalData80(h)->timebaseDac[0], 0x7A31);

  // Closed in its run program, the unit opens from the cache alone.
  ASSERT_EQ(zrCloseDevice(h), zrNoError);
  Forget(h);
  const int again = Open(kAdminSerial);
  ASSERT_EQ(zrAdminGetCoarseTuneVal(again, &dac), zrNoError);
  EXPECT_EQ(dac, 0x7A31);

  // In the flash itself.
  ASSERT_EQ(zrCloseDevice(again), zrNoError);
  Forget(again);
  int maintenance = -1;
  ASSERT_EQ(zrConfigUSBOpenDeviceBySerial(&maintenance, kAdminSerial), zrInitNoError);
  std::vector<uint8_t> block(32768);
  ASSERT_EQ(zrConfigUSBReadFlashPage(0, 1280, block.data()), zrInitNoError);
  // The entry is stored low byte first: 0x31 at index 0x34 and 0x7A at 0x35 give 0x31 | 0x7A00 =
  // 0x7A31. The shift binds tighter than the OR, so no parentheses are needed.
  EXPECT_EQ(block[kTimebaseTableInPage] | block[kTimebaseTableInPage + 1] << 8, 0x7A31);
  EXPECT_EQ(zrConfigUSBCloseDevice(0), zrInitNoError);
}

// While GPS steers the timebase, neither a new value nor a reload of the stored one may go in.
// Both calls must leave the DAC in use and the calibration table as they were.
TEST_F(Admin, TimebaseRewriteRefusedWhileGPSDisciplinesIt) {
  Plug(Model::kZR80A, kAdminSerial);
  const int h = Open(kAdminSerial);
  uint16_t before = 0;
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &before), zrNoError);
  ASSERT_EQ(zrSetGPSTimebaseUpdate(h, zrTrue), zrNoError);
  EXPECT_EQ(zrAdminWriteNewTimebaseCal(h, 0x1234), zrInvalidConfigurationErr);
  EXPECT_EQ(zrAdminLoadFlashTimebaseCal(h), zrInvalidConfigurationErr);
  uint16_t after = 0;
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &after), zrNoError);
  EXPECT_EQ(after, before);
  // A rewrite that went through would put its value in entry 0, as the test above shows, so an
  // empty entry means that nothing was stored.
  EXPECT_EQ(CalData80(h)->timebaseDac[0], zr::kEmptyTimebaseDac);
}

TEST_F(Admin, TimebaseRewriteRefusesNetworkedUnitsBeforeClosingThem) {
  // The device goes straight into the table, without a simulated unit behind it; the refusal has
  // to come from its type alone.
  const int h = InstallDeviceForTesting(DeviceTestAccess::Make(zrDeviceTypeZR80C));
  ASSERT_GE(h, 0);
  EXPECT_EQ(zrAdminWriteNewTimebaseCal(h, 0x1234), zrInvalidConfigurationErr);
  // A successful rewrite closes and reopens the device. Finding it still in its slot shows that
  // the type was checked before that close.
  EXPECT_NE(DeviceAt(h), nullptr);
  EXPECT_EQ(zrCloseDevice(h), zrNoError);
  // With the slot empty the same call reports the handle, not the configuration.
  EXPECT_EQ(zrAdminWriteNewTimebaseCal(h, 0x1234), zrInvalidDeviceErr);
}

TEST_F(Admin, CoarseTuneValueIsSetAndReloadedFromTheImage) {
  sim::zr::UnitOptions options;
  options.serial = kAdminSerial;
  sim::zr::CalImageBuilder image(sim::zr::CalFamily::ZR80);
  // One dated entry gives the test a known value to come back to. The ASSERT on 33000 below
  // confirms that opening took it from this image.
  image.Flat().Date(sim::zr::kFixtureCalibrationDate).Version(2).TimebaseEntry(0, 33000, sim::zr::kFixtureCalibrationDate);
  options.calibrationImage = image.Bytes();
  auto unit = sim::zr::UsbUnit::Plug(options);
  const int h = Open(kAdminSerial);
  uint16_t calibrated = 0;
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &calibrated), zrNoError);
  ASSERT_EQ(calibrated, 33000);
  ASSERT_EQ(zrAdminSetCoarseTuneVal(h, 40000), zrNoError);
  uint16_t dac = 0;
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &dac), zrNoError);
  EXPECT_EQ(dac, 40000);
  // The unit received it with the fixture's zero temperature offset.
  EXPECT_EQ(unit->Analyzer().Register(kReferencesRegister) >> 16, 40000u);
  // Setting 40000 changed only the value in use, not the calibration, so the reload brings back
  // 33000.
  ASSERT_EQ(zrAdminLoadFlashTimebaseCal(h), zrNoError);
  ASSERT_EQ(zrAdminGetCoarseTuneVal(h, &dac), zrNoError);
  EXPECT_EQ(dac, calibrated);
  EXPECT_EQ(zrAdminGetCoarseTuneVal(h, nullptr), zrNullPtrErr);
}

TEST_F(Admin, CaptureMemoryCheckPassesOnTheUnitsThatHaveOne) {
  Plug(Model::kZR80A, kAdminSerial);
  Plug(Model::kZR80B, kAdminSerial + 1);
  const int zr80a = Open(kAdminSerial);
  const int zr80b = Open(kAdminSerial + 1);
  ZrBool passed = zrFalse;
  // The pointer is valid here, so the refusal is about the model; on the unit that has the check,
  // a null result pointer is what gets refused.
  EXPECT_EQ(zrAdminFullDDRMemoryCheck(zr80a, &passed), zrInvalidConfigurationErr);
  EXPECT_EQ(zrAdminFullDDRMemoryCheck(zr80b, nullptr), zrNullPtrErr);
  ASSERT_EQ(zrAdminFullDDRMemoryCheck(zr80b, &passed), zrNoError);
  EXPECT_EQ(passed, zrTrue);
  // The debug mode is off again: a capture request carries no pattern flags.
  CommandList list;
  // The request for 16 is encoded as 16 - 1 = 15. Pattern flags left over from the memory check
  // would show as further bits in the same word.
  list.AddDDRCaptureRequest(0, 16, zrTriggerTypeImm, 0, 0);
  const uint8_t* value = list.GetCommandPtr(0) + 4;  // after the register-write header
  // The word is put together low byte first. The cast keeps the top byte from being shifted into
  // the sign bit of an int and makes the whole expression unsigned.
  EXPECT_EQ(value[0] | value[1] << 8 | value[2] << 16 | static_cast<uint32_t>(value[3]) << 24, 15u);
}

TEST_F(Admin, FrontEndHooksCheckRangesAndFamilies) {
  Plug(Model::kZR80A, kAdminSerial);
  Plug(Model::kZR90B, kAdminSerial + 1);
  const int zr80 = Open(kAdminSerial);
  const int zr90 = Open(kAdminSerial + 1);

  // The first index is accepted up to 2624 and the second from 0 to 10, so each limit is tried one
  // step outside and then exactly on it.
  EXPECT_EQ(zrAdminForceLOConfig(zr80, 2625, 0, 7), zrInvalidParameterErr);
  // The largest unsigned value would turn into -1 if the check converted it to a signed int, and
  // could then pass an upper limit.
  EXPECT_EQ(zrAdminForceLOConfig(zr80, 0xFFFFFFFF, 0, 7), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminForceLOConfig(zr80, 10, 11, 7), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminForceLOConfig(zr80, 10, -1, 7), zrInvalidParameterErr);
  ASSERT_EQ(zrAdminForceLOConfig(zr80, 2624, 10, 7), zrNoError);
  // The table is indexed the other way round from the call: the third argument, 10, comes first,
  // then 2624.
  EXPECT_EQ(CalData80(zr80)->chargePump[10][2624], 7);

  EXPECT_EQ(zrAdminSetLOOffset(zr80, 5), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminSetLOOffset(zr80, 4), zrNoError);
  EXPECT_EQ(zrAdminCalLOStep(zr80, 1024), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminCalLOStep(zr80, -1), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminCalLOStep(zr80, 1023), zrNoError);

  // Each pointer is tested as null on its own. The call with both pointers valid passes one array
  // twice, and the same call on the ZR80 fails on the family alone.
  int corrections[40] = {};
  EXPECT_EQ(zrAdmin90SetIFOutputCorrections(zr90, nullptr, corrections), zrNullPtrErr);
  EXPECT_EQ(zrAdmin90SetIFOutputCorrections(zr90, corrections, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrAdmin90SetIFOutputCorrections(zr90, corrections, corrections), zrNoError);
  EXPECT_EQ(zrAdmin90SetIFOutputCorrections(zr80, corrections, corrections), zrInvalidDeviceErr);

  bool flag = false;
  EXPECT_EQ(zrAdmin80SetUsesHMC862(zr90, true), zrInvalidDeviceErr);
  EXPECT_EQ(zrAdmin90SetUsesLTC6947(zr80, true), zrInvalidDeviceErr);
  ASSERT_EQ(zrAdmin80SetUsesHMC862(zr80, true), zrNoError);
  ASSERT_EQ(zrAdmin80GetUsesHMC862(zr80, flag), zrNoError);
  EXPECT_TRUE(flag);
  ASSERT_EQ(zrAdmin90SetUsesLTC6947(zr90, true), zrNoError);
  ASSERT_EQ(zrAdmin90GetUsesLTC6947(zr90, flag), zrNoError);
  EXPECT_TRUE(flag);
  EXPECT_EQ(zrAdmin90Band6Backdoor(zr80, true), zrInvalidDeviceErr);
  EXPECT_EQ(zrAdmin90Band6Backdoor(zr90, true), zrNoError);

  uint8_t a = 0, b = 0, c = 0;
  EXPECT_EQ(zrAdmin90ReadbackLO(zr80, &a, &b, &c), zrInvalidDeviceErr);
  // A null output is allowed here: the readback skips it and still succeeds, unlike the current
  // flag query below.
  EXPECT_EQ(zrAdmin90ReadbackLO(zr90, &a, nullptr, &c), zrNoError);
  EXPECT_EQ(zrAdmin90ReadLOCurrentFlag(zr90, nullptr), zrNullPtrErr);
  // NaN compares false with every limit, so a plain "below minimum or above maximum" test would
  // let it through.
  EXPECT_EQ(zrAdmin90SetVVA(zr90, std::numeric_limits<float>::quiet_NaN()), zrInvalidParameterErr);
  EXPECT_EQ(zrAdmin90SetVVA(zr90, 12.5f), zrNoError);
  EXPECT_EQ(zrAdmin90SetLOGateBias(zr80, -1.0f, -1.0f), zrInvalidDeviceErr);

  // These two queries answer for a ZR80 as well instead of refusing it, so the result is in the
  // flag and not in the status.
  EXPECT_EQ(zrAdmin90HasCBBData(zr80, flag), zrNoError);
  EXPECT_FALSE(flag);
  EXPECT_EQ(zrAdmin90HasLOFTCorrections(zr80, flag), zrNoError);
  EXPECT_TRUE(flag);

  // Idle units only.
  ASSERT_EQ(zrSetSweepCenterSpan(zr80, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrConfigure(zr80, zrModeSweeping), zrNoError);
  EXPECT_EQ(zrAdminCalLOStep(zr80, 5), zrInvalidConfigurationErr);
  EXPECT_EQ(zrAdminSetCoarseTuneVal(zr80, 5), zrInvalidConfigurationErr);
}

TEST_F(Admin, CalibrationImagesAndSwitches) {
  Plug(Model::kZR90B, kAdminSerial);
  const int h = Open(kAdminSerial);
  bool pretest = false, corrected = false;
  ASSERT_EQ(zrAdminDeviceHasCorrections(h, &pretest, &corrected), zrNoError);
  EXPECT_TRUE(corrected);
  EXPECT_EQ(zrAdminDeviceHasCorrections(h, &pretest, nullptr), zrNullPtrErr);

  // All 8 MiB: the image's last page as the unit holds it, up to its checksum
  // word (which follows the corrections' own version word).
  auto cal = std::make_unique<ZR90CalData>();
  // The fill makes any byte that the call leaves unwritten show up as a mismatch in the comparison
  // below.
  std::memset(static_cast<void*>(cal.get()), 0x5A, sizeof(ZR90CalData));
  ASSERT_EQ(zrAdminGetCalData(h, cal.get()), zrNoError);
  const std::vector<uint8_t> unitImage = sim::zr::FixtureCalibrationImage(Model::kZR90B, kAdminSerial);
  const auto* bytes = reinterpret_cast<const uint8_t*>(cal.get());
  // The comparison starts 32768 bytes before the end of the image and stops at the checksum field,
  // so it covers checksumWord - lastPage bytes.
  const size_t lastPage = unitImage.size() - 32768;
  const size_t checksumWord = offsetof(ZR90CalData, checksum);
  EXPECT_EQ(std::memcmp(bytes + lastPage, unitImage.data() + lastPage, checksumWord - lastPage), 0);
  EXPECT_EQ(zrAdminManualLoadCorrections(h, cal.get()), zrNoError);
  // The cast is needed because a bare nullptr would fit the ZR80 and the ZR90 form of the call
  // equally well.
  EXPECT_EQ(zrAdminManualLoadCorrections(h, static_cast<const ZR90CalData*>(nullptr)), zrNullPtrErr);

  EXPECT_EQ(zrAdminSetCorrectionMode(h, static_cast<ZrCorrectionMode>(2)), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminSetCorrectionMode(h, zrCorrectionModeFixedIndex), zrNoError);
  EXPECT_EQ(zrAdminSetCorrectionIndex(h, 3), zrNoError);
  // An index that is too high is not an error: the call reports that it clamped the value.
  EXPECT_EQ(zrAdminSetCorrectionIndex(h, 12), zrSettingClamped);

  // It starts as true, so the false checked below proves that the refused getter still writes its
  // output.
  ZrBool fragmented = zrTrue;
  EXPECT_EQ(zrAdminSetNetworkedFragmentation(h, static_cast<ZrBool>(2)), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminGetNetworkedFragmentation(h, &fragmented), zrInvalidConfigurationErr);
  EXPECT_EQ(fragmented, zrFalse);
  EXPECT_EQ(zrAdminSet1dBAttenuation(h, true), zrNoError);
}

// The engines' threads read the corrections (the timebase offset with every
// aux block): a new image is refused while one runs, taken once none does.
TEST_F(Admin, ManualCorrectionLoadWaitsForTheEngineToGo) {
  Plug(Model::kZR80A, kAdminSerial);
  const int h = Open(kAdminSerial);
  // The copy is taken while the unit is idle. The same image is refused during streaming and
  // accepted after the abort, so the engine alone makes the difference.
  const std::unique_ptr<ZR80CalData> cal = CalData80(h);
  ASSERT_EQ(zrConfigure(h, zrModeIQStreaming), zrNoError);
  EXPECT_EQ(zrAdminManualLoadCorrections(h, cal.get()), zrInvalidConfigurationErr);
  ASSERT_EQ(zrAbort(h), zrNoError);
  EXPECT_EQ(zrAdminManualLoadCorrections(h, cal.get()), zrNoError);
}

// The filter is computed from an image alone, so this test needs no fixture, unit or handle.
TEST(AdminIFFilter, TapsOfAnImageAtATemperature) {
  sim::zr::CalImageBuilder zr80(sim::zr::CalFamily::ZR80);
  zr80.Flat();
  sim::zr::CalImageBuilder zr90(sim::zr::CalFamily::ZR90);
  zr90.Flat();
  auto* cal80 = reinterpret_cast<ZR80CalData*>(zr80.Data());
  auto* cal90 = reinterpret_cast<ZR90CalData*>(zr90.Data());
  // There is room for 63 pairs of numbers. The middle pair is number 31, so its first number is at
  // index 2 * 31 = 62.
  int taps[126] = {};
  bool inRange = false;

  ASSERT_EQ(zrAdminGetIFCorrectionFilter(cal80, 100, 25.0f, false, taps, inRange), zrNoError);
  EXPECT_TRUE(inRange);
  // A flat calibration: the centre tap carries the whole filter.
  EXPECT_GT(std::abs(taps[2 * 31]), 60000);
  EXPECT_LT(std::abs(taps[2 * 10]), 32769);

  // The accepted index range depends on the family: 525 is refused for a ZR80 image but valid for
  // a ZR90 one, which refuses 1130.
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal80, 525, 25.0f, false, taps, inRange), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal80, -1, 25.0f, false, taps, inRange), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal90, 525, 25.0f, true, taps, inRange), zrNoError);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal90, 1130, 25.0f, true, taps, inRange), zrInvalidParameterErr);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal90, 5, std::numeric_limits<float>::infinity(), true, taps, inRange),
            zrInvalidParameterErr);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(cal90, 5, 25.0f, true, nullptr, inRange), zrNullPtrErr);
  EXPECT_EQ(zrAdminGetIFCorrectionFilter(static_cast<ZR90CalData*>(nullptr), 5, 25.0f, true, taps, inRange),
            zrNullPtrErr);
}

}  // namespace

}  // namespace zr_test
