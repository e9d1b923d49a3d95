// The WZ50A's I/Q plan: a fixed LO on the 400 kHz grid near the centre, the
// streaming command, the IF correction of the stream's patch and the engine.

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50a.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_command.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/core/model/tuning.h"

namespace wz {
namespace {

// A spur this close to the centre would sit in the stream: the IF moves
// 10 MHz away from it.
constexpr double kSpurGuard = 9.9e6;
constexpr double kSpurIFOffset = 10e6;

}  // namespace

wzStatus Device50A::ConfigureIQ(uint32_t flags) {
  const bool triggers = (flags & kIQTriggersFlag) != 0 && ExpectingExternalTriggers();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  FillIQFrame(info);
  s.logScale = false;
  const double grid = TuneIQ(info, s.center / oscRatio_, kLOGrid50A);
  residuals_ = ResidualInfo{};
  std::vector<double> gains;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid);
    // With log scale off the correction values are amplitude ratios.
    corrections_->BuildIFCorrectionArray(&s, &info, gains);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  const wzStatus built = InstallIQEngine(triggers, (flags & kIQDirectFlag) != 0, std::move(gains));
  if (built != wzNoError) return built;
  AddCommand();
  SetMode(kModeIQ);
  return wzNoError;
}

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

}  // namespace wz
