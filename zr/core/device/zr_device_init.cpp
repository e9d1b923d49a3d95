// Device::InitializeDevice: the unit's first programming after open, and
// the two power-state command lists it builds.

#include <atomic>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/system_time.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

// Ten looks 250 ms apart (2.25 s in all) for the converter (JESD) link.
constexpr int kJesdAttempts = 10;
constexpr int kJesdRetryMs = 250;
constexpr int kInitSettleMs = 50;
constexpr int kStandbySettleMs = 100;

// The LO is parked while the unit initialises and after power-on (MHz), and
// the LO index and synthesizer frequency its charge pump is taken from.
constexpr double kInitLOMHz = 3300.0;
constexpr double kPowerOnLOMHz = 3906.25;
constexpr int kParkLOIndex = 640;
constexpr double kParkSynthMHz = 5000.0;
// The ZR80 supplies settle over 88 waits of 32768 clocks (11.5 ms).
constexpr int kZR80PowerOnWaits = 88;
constexpr uint16_t kZR80PowerOnWaitClocks = 32768;

std::atomic<bool> g_zr90LOCalMode{false};

}  // namespace

void SetZR90LOCalMode(bool enabled) { g_zr90LOCalMode.store(enabled); }

bool IsZR90LOCalMode() { return g_zr90LOCalMode.load(); }

ZrStatus Device::InitializeDevice() {
  for (int attempt = 1;; ++attempt) {
    // A fetch that failed says nothing about the link: it counts as down.
    const bool fetched = transport_->GetAuxData(auxBuffer_.get());
    if (fetched) UpdateAuxData(*auxBuffer_, false, false);
    if (fetched && !statusReader_.JESDNotReady()) break;
    if (attempt == kJesdAttempts) {
      transport_->PresetDevice();
      return zrJESDErr;
    }
    instrument::SystemSleep(kJesdRetryMs);
  }

  corrections_.UpdateTempState(GetRFBoardTemperature());

  if (IsZR80A()) {
    hasPLL_ = info_.firmwareRevision > 8;
  } else if (IsZR80B()) {
    hasPLL_ = info_.firmwareRevision > 11;
  } else {
    hasPLL_ = true;
  }
  if (hasPLL_) gpsReader_.SetHasPLLForDiscipline();

  const uint8_t* image = transport_->CalibrationImage().data();
  CommandList list;
  if (IsZR90()) {
    ZR90Config& zr90 = frontEnd_.ZR90();
    if (reinterpret_cast<const ZR90CalData*>(image)->pretest.usesLTC6947 == 1) zr90.usesLTC6947 = true;
    list.AddInitLO(zr90, IsZR90LOCalMode());
  } else {
    if (reinterpret_cast<const ZR80CalData*>(image)->usesHMC862 == 1) frontEnd_.ZR80RF().usesHMC862 = 1;
    list.AddInitLO(frontEnd_.ZR80LO());
    list.AddSetLOFreq(frontEnd_.ZR80LO(), kInitLOMHz,
                      frontEnd_.ZR80LOHelper().GetLOConfig(kParkLOIndex, kParkSynthMHz, corrections_));
  }
  list.AddSetReferences(refOut_, reference_, gpsTimebaseUpdate_.load(), RecalibrateDac());
  list.AddSetFanThreshold(fanThreshold_, false);
  transport_->SendCommands(list);
  instrument::SystemSleep(kInitSettleMs);

  BuildPowerStateCommands();

  // Cycle standby to on: the unit may have been left in either state.
  powerState_ = zrPowerStateOn;
  if (!Busy()) SendPowerState(zrPowerStateStandby);
  instrument::SystemSleep(kStandbySettleMs);
  if (powerState_ != zrPowerStateOn && !Busy()) SendPowerState(zrPowerStateOn);

  if (IsZR90()) hasIFOutput_ = HasOptIFData(*reinterpret_cast<const ZR90CalData*>(image));
  // Transfer failures are not reported here; they stay in the transfer status.
  return zrNoError;
}

void Device::BuildPowerStateCommands() {
  powerOnList_.Clear();
  standbyList_.Clear();
  if (IsZR90()) {
    ZR90Config& zr90 = frontEnd_.ZR90();
    uint32_t words[CommandList::kMaxBlockWords] = {};
    powerOnList_.AddRawWords(words, zr90.PowerOnAllBands(words));
    uint32_t standby[CommandList::kMaxBlockWords] = {};
    standbyList_.AddRawWords(standby, zr90.ConfigureStandby(standby));
    return;
  }
  powerOnList_.AddPowerOnCommands();
  for (int i = 0; i < kZR80PowerOnWaits; ++i) powerOnList_.AddWait(kZR80PowerOnWaitClocks);
  powerOnList_.AddSetLOFreq(frontEnd_.ZR80LO(), kPowerOnLOMHz,
                            frontEnd_.ZR80LOHelper().GetLOConfig(kParkLOIndex, kParkSynthMHz, corrections_));
  standbyList_.AddDisableRealTime();
  standbyList_.AddStandbyCommands();
}

}  // namespace zr
