// The commands of the WZ50C's and WZ50D's set-ups: the sweep command as the
// sweep plan gives it; the one-entry streaming command at a fixed LO on the
// 800 kHz grid near the centre (or in the directly sampled band 0 below it)
// with its rough gains, which the I/Q, real-time and audio set-ups share;
// and the tracking-generator command: the sweep command's LO stepping at the
// pass's gain and attenuation, band 0 read in its direct slice, the unit
// told how the accessory steps through each LO step, the rough gains of the
// steps, and the second pass's command (the WZ50C's at 5 dB, the WZ50D's the
// same).

#include <algorithm>
#include <array>
#include <cmath>

#include "wz/core/device/wz_device_50c.h"
#include "wz/core/model/tuning.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_command.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"

namespace wz {
namespace {

// A WZ50D streams from its band zero's top to 30 MHz in band 1.
constexpr double kBandOneTo50D = 30e6;

// A first step above band 0's stop, taken as 16 MHz on either model, and
// below 30 MHz is band 1's.
constexpr double kBandZeroStop = 16e6;
constexpr double kBandOneTop = 30e6;
// Byte 3 of the WZ50C's second-pass entries: band bits kept, 5 dB.
constexpr uint8_t kSecondKeep50C = 0xE0;
constexpr uint8_t kSecondAttenuation50C = 5;
constexpr uint8_t kKeepAll = 0xFF;

}  // namespace

void Device50C::PlanSweepCommand() {
  PlanSweepCommand50C({*settings_, Corrections(), GetDeviceType(), GetRev(), PortWord(), uartSweepList_}, sweepInfo_,
                      command_);
}

void Device50C::SetupRealTimeCommand(double centre, bool bandZero) {
  WaitForEmptySlot();
  SweepInfo& info = sweepInfo_;
  command_.Clear();
  command_.SetOpcode(kOpConfigure);
  command_.SetU16(kModeOffset, kModeStream);
  if (IsWZ50D()) command_.SetU32(kTemperatureTuningOffset, corrections_->GetWZ50DTempTuningValue());

  const int32_t lastBand = static_cast<int32_t>(loTable_.size()) - 1;
  int32_t band = bandZero ? 0 : std::min(GetBand50CD(GetDeviceType(), GetRev(), centre), lastBand);
  if (IsWZ50D() && centre >= kBandZeroTop50D && centre <= kBandOneTo50D) band = 1;
  const LoBand& lut = loTable_[static_cast<size_t>(band)];

  S3Ctrl control;
  control.band = static_cast<int8_t>(lut.hardwareBand);
  control.flagA = 1;  // streaming
  control.gain = static_cast<uint8_t>(corrections_->GetGain(band));
  control.attenuation = static_cast<uint8_t>(corrections_->GetAtten(band));
  control.blocksExponent = kStreamBlocksExponent;
  info.loOffset = 0.0;
  info.sweepBand = band;
  info.bandEntryCount = 1;

  SweepEntry e;
  e.frontEnd = FrontEndWord50CD(GetDeviceType(), control, PortWord());
  e.loWord = static_cast<uint16_t>(RoundToInt((lut.firstIF + centre) / kLOWordUnit50CD));
  e.ifWord = static_cast<uint16_t>(RoundToInt((lut.secondLO + info.loOffset) / kIFWordUnit50CD));
  e.stepWord = kStreamStepWord;
  e.blocksPerStep = kStreamBlocks;
  e.stepCount = kStreamSteps;
  command_.SetEntry(0, e);
  command_.SetEntryCount(1);

  info.patches.Clear();
  info.patches.Append({static_cast<uint32_t>(info.fftSize / 4), band, info.binOffset, centre, 0.0,
                       static_cast<uint8_t>(lut.inversion)});
  std::array<uint8_t, 2 * Corrections50C::kMaxRoughGainPairs> rough{};
  int pairs = 0;
  if (Corrections().GetRoughGainArray(rough, info.patches, &pairs)) {
    for (size_t i = 0; i < rough.size(); ++i) command_.SetU8(kRoughGainOffset + static_cast<int>(i), rough[i]);
  }
}

void Device50C::SetupTGCommand(int gain, int attenuation) {
  SweepInfo& info = sweepInfo_;
  StartTgCommand(info, command_);
  if (IsWZ50D()) command_.SetU32(kTemperatureTuningOffset, corrections_->GetWZ50DTempTuningValue());
  info.bandEntryCount = 0;
  info.patches.Clear();
  const double c0 = info.firstCenter;
  int32_t firstBand = c0 < kTgBandZeroTop ? 0 : GetBand50CD(GetDeviceType(), GetRev(), c0);
  if (c0 > kBandZeroStop && c0 < kBandOneTop) firstBand = 1;
  info.sweepBand = firstBand;

  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);
  control.gain = static_cast<uint8_t>(gain);
  control.attenuation = static_cast<uint8_t>(attenuation);
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / 4);
  const double loStepHz = info.loStep * kLoUnit;
  const int32_t lastBand = static_cast<int32_t>(loTable_.size()) - 1;

  int remaining = info.stepCount;
  double c = c0;
  for (int32_t band = std::min(firstBand, lastBand);
       remaining > 0 && info.bandEntryCount < DeviceCommand::kMaxEntries; band = std::min(band + 1, lastBand)) {
    const LoBand& lut = loTable_[static_cast<size_t>(band)];
    control.band = static_cast<int8_t>(lut.hardwareBand);
    const double stop = band == 0 ? kBandZeroStop : lut.stop;
    // Steps beyond the last band's stop all go into the last entry.
    int n = band == lastBand ? remaining : static_cast<int>((stop - c) / loStepHz + 1);
    n = std::clamp(n, 1, remaining);
    SweepEntry e;
    e.frontEnd = FrontEndWord50CD(GetDeviceType(), control, PortWord());
    e.ifWord = static_cast<uint16_t>(std::trunc((lut.secondLO + info.loOffset) / kIFWordUnit50CD + 0.5));
    e.loWord = static_cast<uint16_t>(RoundToInt((c + lut.firstIF + info.loOffset) / kLOWordUnit50CD));
    e.stepWord = static_cast<uint16_t>(info.loStep / 4);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command_.SetEntry(info.bandEntryCount++, e);
    // Band 0 is sampled directly: its tracking signal sits in the slice's
    // lower part.
    const int32_t startBin = band == 0 ? -info.fftSize / 8 : info.binOffset;
    for (int k = 0; k < n; ++k, c += loStepHz) {
      info.patches.Append({binsPerPatch, band, startBin, c, 0.0, static_cast<uint8_t>(lut.inversion)});
    }
    remaining -= n;
  }
  command_.SetEntryCount(static_cast<uint16_t>(info.bandEntryCount));
  std::array<uint8_t, 2 * Corrections50C::kMaxRoughGainPairs> rough{};
  int pairs = 0;
  if (Corrections().GetRoughGainArray(rough, info.patches, &pairs)) {
    for (size_t i = 0; i < rough.size(); ++i) command_.SetU8(kRoughGainOffset + static_cast<int>(i), rough[i]);
  }
  if (IsWZ50D()) {
    MakeSecondTgCommand(command_, kKeepAll, 0, secondCommand_);
  } else {
    MakeSecondTgCommand(command_, kSecondKeep50C, kSecondAttenuation50C, secondCommand_);
  }
}

}  // namespace wz
