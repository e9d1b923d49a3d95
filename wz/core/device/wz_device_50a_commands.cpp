// The commands of the WZ50A's set-ups: the one-entry streaming command at a
// fixed LO on the 400 kHz grid near the centre, which its I/Q, real-time and
// audio set-ups share; and the tracking-generator command: the sweep
// command's LO stepping, every step held at a fixed front end (30 dB, the
// pass's gain), the unit told how the accessory steps through each LO step,
// and the second pass's command with 10 dB.

#include <algorithm>
#include <cmath>

#include "wz/core/device/wz_device_50a.h"
#include "wz/core/model/tuning.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/engines/sweep/sweep_plan_command.h"
#include "wz/engines/tg_sweep/tg_mode_plan.h"

namespace wz {
namespace {

// A spur this close to the centre would sit in the stream: the IF moves
// 10 MHz away from it.
constexpr double kSpurGuard = 9.9e6;
constexpr double kSpurIFOffset = 10e6;

constexpr uint8_t kPrimaryAttenuationDb = 30;
// Byte 3 of the second pass's entries: gain bits kept, 10 dB.
constexpr uint8_t kSecondKeep = 0xC0;
constexpr uint8_t kSecondAttenuation = 0x14;

}  // namespace

void Device50A::SetupRealTimeCommand(double centre) {
  WaitForEmptySlot();
  SweepInfo& info = sweepInfo_;
  command_.Clear();
  command_.SetOpcode(kOpConfigure);
  command_.SetU16(kModeOffset, kModeStream);
  info.patches.Clear();
  info.bandEntryCount = 1;
  info.loOffset = 0.0;

  const auto table = LoTable50A();
  const int32_t band = std::min<int32_t>(GetSoftwareBand50A(centre), static_cast<int32_t>(table.size()) - 1);
  const LoBand& lut = table[static_cast<size_t>(band)];
  info.sweepBand = band;

  S3Ctrl control;
  control.band = static_cast<int8_t>(lut.hardwareBand);
  control.gain = static_cast<uint8_t>(corrections_->GetGain(band));
  control.attenuation = static_cast<uint8_t>(corrections_->GetAtten(band));
  control.blocksExponent = kStreamBlocksExponent;
  control.flagA = 1;  // streaming

  SweepEntry e;
  e.frontEnd = FrontEndWord50A(control, PortWord());
  int lo = RoundToInt((lut.firstIF + centre) / kLoUnit);
  // Hardware bands 2 and 3 count the LO in 200 kHz units.
  if (lut.hardwareBand == 2 || lut.hardwareBand == 3) lo /= 2;
  e.loWord = static_cast<uint16_t>(lo);
  e.ifWord = static_cast<uint16_t>(RoundToInt((lut.secondLO + info.loOffset) / kLoUnit));
  e.stepWord = kStreamStepWord;
  e.blocksPerStep = kStreamBlocks;
  e.stepCount = kStreamSteps;

  double ifOffset = 0.0;
  if (NearResidualSpur50A(centre, kSpurGuard)) {
    info.loOffset = kSpurIFOffset;
    ifOffset = kSpurIFOffset;
  }
  command_.SetEntry(0, e);
  command_.SetEntryCount(1);
  info.patches.Append({static_cast<uint32_t>(info.fftSize / 4), band, info.binOffset, centre, ifOffset, 0});
}

void Device50A::SetupTGCommand() {
  SweepInfo& info = sweepInfo_;
  StartTgCommand(info, command_);
  info.bandEntryCount = 0;
  info.patches.Clear();
  const auto table = LoTable50A();
  const int32_t lastBand = static_cast<int32_t>(table.size()) - 1;
  info.sweepBand = info.firstCenter < kTgBandZeroTop ? 0 : GetSoftwareBand50A(info.firstCenter);

  // The pass's gain of the wide blend (3) or not (1) sets the band byte's
  // gain bits as the sweep's gain steps do.
  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);
  control.gain = static_cast<uint8_t>(ChooseTgFrontEnd(kDeviceTypeWZ50A, settings_->tgWideBlend).gain);
  control.attenuation = kPrimaryAttenuationDb;
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / 4);
  const double loStepHz = info.loStep * kLoUnit;

  int remaining = info.stepCount;
  double c = info.firstCenter;
  for (int32_t band = std::min(info.sweepBand, lastBand);
       remaining > 0 && info.bandEntryCount < DeviceCommand::kMaxEntries; band = std::min(band + 1, lastBand)) {
    const LoBand& lut = table[static_cast<size_t>(band)];
    control.band = static_cast<int8_t>(lut.hardwareBand);
    // Steps beyond the last band's stop all go into the last entry.
    int n = band == lastBand ? remaining : static_cast<int>((lut.stop - c) / loStepHz + 1);
    n = std::clamp(n, 1, remaining);
    const bool halves = HalvesWords50A(lut.hardwareBand);
    const double lo = (c + lut.firstIF + info.loOffset) / kLoUnit;
    SweepEntry e;
    e.frontEnd = FrontEndWord50A(control, PortWord());
    e.ifWord = static_cast<uint16_t>(std::trunc((info.loOffset + lut.secondLO) / kLoUnit + 0.5));
    e.loWord = static_cast<uint16_t>(std::trunc((halves ? lo / 2 : lo) + 0.5));
    e.stepWord = static_cast<uint16_t>(halves ? info.loStep / 2 : info.loStep);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command_.SetEntry(info.bandEntryCount++, e);
    for (int k = 0; k < n; ++k, c += loStepHz) info.patches.Append({binsPerPatch, band, info.binOffset, c, 0.0, 0});
    remaining -= n;
  }
  command_.SetEntryCount(static_cast<uint16_t>(info.bandEntryCount));
  MakeSecondTgCommand(command_, kSecondKeep, kSecondAttenuation, secondCommand_);
}

}  // namespace wz
