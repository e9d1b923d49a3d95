// The device object's own rules, on devices without a unit behind them
// (every transfer fails): the sweep plan choice, aux block handling and the
// GPS timebase store, and the statuses of services that need no answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zr/core/aux/aux_data.h"
#include "zr/core/calibration/cal_data_cache.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/model/sampling.h"
#include "zr/tests/device/device_test_access.h"
#include "zr/tests/aux/scripted_aux_block.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

using namespace zr;

namespace {

// ----------------------------------------------------------- sweep plan

struct PlanCase {
  const char* what;
  ZrSweepSpeed speed;
  double rbw, vbw;
  ZrWindowType window;
  // Passed to ChooseSweepPlan beside the settings, not inside them, so a row can combine it freely
  // with the other conditions.
  bool preselector;
  ZrBool spurReject;
  SweepPlanKind expected;
};

// At 29 kHz the same formula gives trunc(2.0212 x 250e6 / 29e3) = 17424, which no longer fits, so
// the two rows bracket the limit of the fast FFT. The next rows use a 1 MHz RBW, where the FFT is
// far smaller, so that only the named condition can force the normal plan. The last row breaks
// every condition at once and still expects the fast plan: an explicit request is not overruled.
TEST(SweepPlanChoice, FastOnlyWhenItsFFTFitsAndNothingNeedsTheNormalPath) {
  // Nuttall (window 2) has a noise bandwidth of 2.0212 bins: at 30 kHz the
  // FFT needs trunc(2.0212 x 250e6 / 30e3) = 16843, made even 16842 points.
  const PlanCase cases[] = {
      {"30 kHz fits", zrSweepSpeedAuto, 30e3, 30e3, zrWindowNuttall, false, zrFalse, SweepPlanKind::kFast},
      {"29 kHz needs 17424", zrSweepSpeedAuto, 29e3, 29e3, zrWindowNuttall, false, zrFalse, SweepPlanKind::kNormal},
      {"VBW below RBW", zrSweepSpeedAuto, 30e3, 10e3, zrWindowNuttall, false, zrFalse, SweepPlanKind::kNormal},
      {"preselector", zrSweepSpeedAuto, 1e6, 1e6, zrWindowNuttall, true, zrFalse, SweepPlanKind::kNormal},
      {"spur rejection", zrSweepSpeedAuto, 1e6, 1e6, zrWindowNuttall, false, zrTrue, SweepPlanKind::kNormal},
      {"normal asked", zrSweepSpeedNormal, 1e6, 1e6, zrWindowNuttall, false, zrFalse, SweepPlanKind::kNormal},
      {"fast asked", zrSweepSpeedFast, 100.0, 10.0, zrWindowNuttall, true, zrTrue, SweepPlanKind::kFast},
  };
  // Each row starts from fresh defaults, so no field carries over from the row before.
  for (const PlanCase& c : cases) {
    ZrSweepSettings settings{};
    SetDefaults(settings);
    settings.speed = c.speed;
    settings.rbw = c.rbw;
    settings.vbw = c.vbw;
    settings.window = c.window;
    settings.spurReject = c.spurReject;
    EXPECT_EQ(ChooseSweepPlan(settings, c.preselector), c.expected) << c.what;
  }
}

// ----------------------------------------------------------- aux blocks

constexpr size_t kTimebaseDacOffset = 34;
constexpr uint32_t kFirstPps = 0x1000;
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
// A whole number of seconds, so the division to seconds in the checks loses nothing.
constexpr uint64_t kEpochNanos = 1700000000000000000;

// Feeds hand-made aux blocks straight into a device that has no transport. The clock is faked so
// that stored times can be compared exactly, and the scoped data folder keeps the GPS store apart
// from other runs.
class DeviceAuxTest : public testing::Test {
 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(kEpochNanos, 5000);
    device_ = DeviceTestAccess::Make(zrDeviceTypeZR80A);
  }
  void TearDown() override {
    // The device goes first, so that it never sees the clock jump from fake to real time.
    device_.reset();
    instrument::UseRealClockForTesting();
  }

  // Places the GPS reader, then brings a valid RMC sentence at the next PPS
  // edge with the unit reporting timebase DAC `dac`.
  void ValidFixWithDac(uint16_t dac) {
    // The block keeps what was put into it, so the DAC value set here is still there in the second
    // update. The two updates are one second of ticks apart: the first at 0x1000, the second at
    // 0x1000 + kTicksPerSecond with the sentence complete.
    block_.Counters(kFirstPps, kFirstPps, kFirstPps).Put16(kTimebaseDacOffset, dac);
    device_->UpdateAuxData(block_.Data(), false, false);
    const uint32_t edge = kFirstPps + kTicksPerSecond;
    block_.Counters(edge, edge, edge).CompleteNmea(kRmc);
    device_->UpdateAuxData(block_.Data(), false, false);
  }

  const instrument_test::ScopedDataFolder dataFolder_;
  std::unique_ptr<Device> device_;
  ScriptedAuxBlock block_;
};

TEST_F(DeviceAuxTest, OnlyABlockInStepWithAStatusWordChangesState) {
  // Version fields are filled in from the start, so that a block wrongly accepted would show up in
  // the device info. Word 0 is then spoiled, which puts the block out of step.
  block_.Put32(ScriptedAuxBlock::kStatusWord, 21).Put16(74, 5).Put16(72, 6);
  block_.Put32(0, 0x12345678);
  device_->UpdateAuxData(block_.Data(), false, false);
  EXPECT_TRUE(device_->HasSyncIssues());

  // The magic alone clears the sync issue. The revision staying 0 also proves that the 21 in the
  // spoiled block was not taken.
  block_.Put32(0, ScriptedAuxBlock::kMagic).Put32(ScriptedAuxBlock::kStatusWord, 0);
  device_->UpdateAuxData(block_.Data(), false, false);
  EXPECT_FALSE(device_->HasSyncIssues()) << "in step again";
  DeviceInfo info;
  device_->GetDeviceInfo(&info);
  EXPECT_EQ(info.firmwareRevision, 0) << "a zero status word carries nothing";

  // Only the status word changes; major 5 and minor 6 are still in the block from the first step.
  block_.Put32(ScriptedAuxBlock::kStatusWord, 21);
  device_->UpdateAuxData(block_.Data(), false, false);
  device_->GetDeviceInfo(&info);
  EXPECT_EQ(info.firmwareMajor, 5);
  EXPECT_EQ(info.firmwareMinor, 6);
  EXPECT_EQ(info.firmwareRevision, 21);
}

// Discipline and storing are separate decisions: a DAC 7 codes from the sent value already counts
// as disciplined, but only a distance of 8 writes to the store. With 32768 sent, 32775 leaves the
// store empty and 32776 is saved.
TEST_F(DeviceAuxTest, TheGPSStoreFollowsADacTheUnitMovedByEightCodes) {
  // Stored although the command could not be sent.
  EXPECT_EQ(device_->SetGPSTimebaseUpdate(zrTrue), zrConnectionLostErr);
  GPSCal stored;
  const uint16_t sent = 32768;  // a device without calibration starts at mid-scale

  ValidFixWithDac(sent + 7);
  // The store is read under -1, the serial number that this device, given only a type, saves
  // under.
  EXPECT_FALSE(ReadGPSCorrection(-1, stored)) << "7 codes: nothing stored";
  ZrGPSState state = zrGPSStateNotPresent;
  device_->GetGPSState(&state);
  EXPECT_EQ(state, zrGPSStateDisciplined) << "without a PLL a moved DAC shows discipline";

  ValidFixWithDac(sent + 8);
  ASSERT_TRUE(ReadGPSCorrection(-1, stored));
  EXPECT_EQ(stored.dac, sent + 8);
  // The fake clock gives 1700000000 s, the time of the update and not that of the RMC sentence.
  EXPECT_EQ(stored.time, static_cast<int64_t>(kEpochNanos / 1000000000));
  ZrBool holdover = zrFalse;
  uint64_t holdoverTime = 0;
  ASSERT_EQ(device_->GetGPSHoldOverInfo(&holdover, &holdoverTime), zrNoError);
  EXPECT_EQ(holdover, zrTrue) << "newer than the (absent) calibration value";
  EXPECT_EQ(holdoverTime, kEpochNanos / 1000000000);
}

// -------------------------------------------------------------- services

TEST(DeviceServices, StatusesOfAUnitThatAnswersNothing) {
  auto zr90 = DeviceTestAccess::Make(zrDeviceTypeZR90B);
  // The frequency is refused before any transfer is tried; otherwise the status would be the lost
  // connection seen two lines below.
  EXPECT_EQ(zr90->SetIFOutput(23.9e9, true), zrInvalidParameterErr);
  EXPECT_EQ(zr90->SetIFOutput(30e9, false), zrInvalidDeviceErr) << "no calibrated IF output";
  EXPECT_EQ(zr90->SetIFOutput(30e9, true), zrConnectionLostErr) << "the transfer's status";

  auto zr80 = DeviceTestAccess::Make(zrDeviceTypeZR80A);
  // Starts true, so that the check below proves the call writes false even when it returns an
  // error.
  bool present = true;
  EXPECT_EQ(zr80->HasIFOutput(present), zrInvalidDeviceErr);
  EXPECT_FALSE(present);
  EXPECT_EQ(zr80->SetIFOutput(30e9, true), zrInvalidDeviceErr);
  // Nonzero on entry: the zero sum afterwards shows that the readings are cleared although the
  // call is refused.
  SFPDiagnostics sfp{1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(zr80->GetSFPDiagnostics(&sfp), zrInvalidConfigurationErr);
  EXPECT_EQ(sfp.temperature + sfp.voltage + sfp.txPower + sfp.rxPower, 0.0f);
  double rate = 0.0;
  EXPECT_EQ(zr80->NetworkedSpeedTest(0.001, rate), zrInvalidConfigurationErr);
  EXPECT_EQ(zr80->SetNetworkedFragmentation(true), zrInvalidConfigurationErr);
}

TEST(DeviceServices, GPIOTablesAreSortedAndClamped) {
  auto device = DeviceTestAccess::Make(zrDeviceTypeZR80A);
  // Each data value equals its frequency in GHz, so after sorting by frequency entry i must hold i
  // + 1.
  const ZrGPIOStep steps[] = {{3e9, 3}, {1e9, 1}, {2e9, 2}};
  ASSERT_EQ(device->SetGPIOSweep(steps, 3), zrNoError);
  ASSERT_EQ(device->GPIOSweep().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(device->GPIOSweep()[i].data, i + 1);

  const uint8_t states[] = {0x0F, 0xF0, 0xAA};
  // One count below the range, one at its top and one above: 0 becomes 1, 4194302 stays, and
  // 4194303 becomes 4194302. Clamping is reported by the status, but the table is still stored and
  // enabled.
  const uint32_t counts[] = {0, 4194302, 4194303};
  EXPECT_EQ(device->SetGPIOSwitching(states, counts, 3), zrSettingClamped);
  const GPIOSwitchState& table = device->GPIOSwitching();
  EXPECT_TRUE(table.enabled);
  EXPECT_EQ(table.count, 3);
  EXPECT_EQ(table.counts[0], 1u);
  EXPECT_EQ(table.counts[1], 4194302u);
  EXPECT_EQ(table.counts[2], 4194302u);
  EXPECT_EQ(table.gpio[2], 0xAA);
  // The arrays hold three entries, so a count of 65 has to be refused before either is read.
  EXPECT_EQ(device->SetGPIOSwitching(states, counts, 65), zrInvalidParameterErr);
  EXPECT_EQ(device->SetGPIOSwitching(nullptr, counts, 1), zrNullPtrErr);
  EXPECT_EQ(device->DisableGPIOSwitching(), zrNoError);
  EXPECT_FALSE(device->GPIOSwitching().enabled);
}

}  // namespace

}  // namespace zr_test
