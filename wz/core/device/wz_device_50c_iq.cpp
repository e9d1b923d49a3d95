// The WZ50C/50D's I/Q plan: a fixed LO on the 800 kHz grid near the centre
// (or the directly sampled band 0 below it), the streaming command with its
// rough gains, the stream patch's correction and the engine.

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/iq/iq_plan.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_command.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/core/model/tuning.h"

namespace wz {
namespace {

// A WZ50D streams from its band zero's top to 30 MHz in band 1.
constexpr double kBandOneTo50D = 30e6;

}  // namespace

// Sets up a stream at one fixed tuning. An exception while the corrections or the command are
// prepared becomes wzAllocationLimitErr, and neither the engine nor the mode is touched then.
wzStatus Device50C::ConfigureIQ(uint32_t flags) {
  const bool triggers = (flags & kIQTriggersFlag) != 0 && ExpectingExternalTriggers();
  Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const bool bandZero = s.center < (IsWZ50D() ? kBandZeroTop50D : kBandZeroTop50C);
  FillIQFrame(info);
  // This changes the device's own settings, not a copy, so logScale stays false after the set-up.
  s.logScale = false;
  const double grid = TuneIQ(info, s.center / oscRatio_, kLOGrid50CD);
  std::vector<double> gains;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    // The flag asks for band zero whatever the centre, while info.bandZero and the choice of
    // corrections go by the centre alone.
    SetupRealTimeCommand(grid, bandZero || (flags & kIQBandZeroDirectFlag) != 0);
    info.bandZero = bandZero;
    if (bandZero) {
      Corrections().BuildBandZeroCorrectionArray(gains, s.center);
    } else {
      corrections_->BuildIFCorrectionArray(&s, &info, gains);
    }
    // dB to amplitude ratios.
    for (double& g : gains) g = std::pow(10.0, g / 20.0);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  const bool direct = (flags & (kIQDirectFlag | kIQBandZeroDirectFlag)) != 0;
  const wzStatus built = InstallIQEngine(triggers, direct, std::move(gains));
  if (built != wzNoError) return built;
  // Queued only once the engine is current, since StoreIQ discards samples that find no engine.
  AddCommand();
  SetMode(kModeIQ);
  return wzNoError;
}

// Fills command_ with a single entry that holds one tuning, for I/Q, real-time and audio alike.
// Callers must have planned sweepInfo_ and run corrections_->Configure first, because the FFT
// size, bin offset, gain and attenuation are read from them.
void Device50C::SetupRealTimeCommand(double centre, bool bandZero) {
  WaitForEmptySlot();
  SweepInfo& info = sweepInfo_;
  command_.Clear();
  command_.SetOpcode(kOpConfigure);
  command_.SetU16(kModeOffset, kModeStream);
  if (IsWZ50D()) command_.SetU32(kTemperatureTuningOffset, corrections_->GetWZ50DTempTuningValue());

  const int32_t lastBand = static_cast<int32_t>(loTable_.size()) - 1;
  // The cap keeps the index inside loTable_: with four bands, a band of 5 becomes 3. The table
  // must hold at least one band.
  int32_t band = bandZero ? 0 : std::min(GetBand50CD(GetDeviceType(), GetRev(), centre), lastBand);
  // Both ends are included, so exactly 30 MHz is still band 1; coming last, this overrides the
  // choice above.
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
  // loOffset was zeroed above, so this word depends on the band's second LO alone.
  e.ifWord = static_cast<uint16_t>(RoundToInt((lut.secondLO + info.loOffset) / kIFWordUnit50CD));
  e.stepWord = kStreamStepWord;
  e.blocksPerStep = kStreamBlocks;
  e.stepCount = kStreamSteps;
  command_.SetEntry(0, e);
  command_.SetEntryCount(1);

  info.patches.Clear();
  // The division is an integer one: an FFT of 1024 gives 256 here.
  info.patches.Append({static_cast<uint32_t>(info.fftSize / 4), band, info.binOffset, centre, 0.0,
                       static_cast<uint8_t>(lut.inversion)});
  std::array<uint8_t, 2 * Corrections50C::kMaxRoughGainPairs> rough{};
  int pairs = 0;
  if (Corrections().GetRoughGainArray(rough, info.patches, &pairs)) {
    // The array starts zeroed and is copied whole, so bytes that GetRoughGainArray leaves alone go
    // out as zero. Without rough gains this part of the command stays as Clear left it.
    for (size_t i = 0; i < rough.size(); ++i) command_.SetU8(kRoughGainOffset + static_cast<int>(i), rough[i]);
  }
}

}  // namespace wz
