// The WZ50A's entry encoding and sweep command: its five bands over four
// hardware bands, and the look-aside steps that patch its own spurs.

#include <algorithm>
#include <array>

#include "instrument/base/little_endian.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/engines/sweep/sweep_plan_command.h"

namespace wz {
namespace {

// Band bytes of hardware bands 0..3; above them 9.
constexpr std::array<uint8_t, 4> kBandBytes = {0x89, 0x48, 0x9A, 0x5A};

// The band must not be negative; one past the table takes its last row.
int32_t HardwareBandOf(int32_t band) {
  const auto table = LoTable50A();
  return table[static_cast<size_t>(std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1))].hardwareBand;
}

}  // namespace

uint32_t FrontEndWord50A(const S3Ctrl& s, uint32_t portWord) {
  std::array<uint8_t, 4> bytes{};
  // In a sweep FillBlockFields has set flagA to 0 and flagB from the block count: 32 blocks give
  // exponent 5 and mode 1, 48 blocks exponent 5 and mode 3.
  const uint8_t modeBits = s.flagA != 0 ? 0 : (s.flagB != 0 ? 3 : 1);
  bytes[0] = static_cast<uint8_t>(modeBits | (portWord & 0xFF));
  bytes[1] = static_cast<uint8_t>(s.blocksExponent << 4);
  uint8_t band = s.band >= 0 && s.band < 4 ? kBandBytes[static_cast<size_t>(s.band)] : 9;
  if (s.gain == 0) band |= 0x20;
  if (s.gain == 2 || s.gain == 3) band ^= s.band > 0 ? 4 : 8;
  bytes[2] = band;
  // The doubled attenuation is added below the two flag bits, so it must stay at 31 or less, as 32
  // would carry into 0x40. Gain 3, band 1 and attenuation 10 give 0x80 + 0x40 + 20 = 0xD4.
  bytes[3] = static_cast<uint8_t>(static_cast<uint8_t>((s.gain == 3 ? 0x80 : 0) | (s.band >= 0 ? 0x40 : 0)) +
                                  2 * s.attenuation);
  return instrument::LoadLE32(bytes.data());
}

void PlanSweepCommand50A(const Corrections& corrections, uint32_t portWord, SweepInfo& info,
                         ResidualInfo& residuals, DeviceCommand& command) {
  command.Clear();
  command.SetOpcode(kOpConfigure);
  command.SetU16(kModeOffset, kModeSweep);
  info.bandEntryCount = 0;
  info.patches.Clear();
  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / (4 * info.narrowFactor));
  const double loStepHz = info.loStep * kLoUnit;
  info.sweepBand = GetSoftwareBand50A(info.firstCenter);
  const auto table = LoTable50A();

  // Gain and attenuation go by software band, the word's band bits by hardware band. The shared
  // control must already hold the block fields.
  const auto frontEnd = [&](int32_t band) {
    control.band = static_cast<int8_t>(HardwareBandOf(band));
    control.gain = static_cast<uint8_t>(corrections.GetGain(band));
    control.attenuation = static_cast<uint8_t>(corrections.GetAtten(band));
    return FrontEndWord50A(control, portWord);
  };

  int entry = 0;
  // Look-aside steps go first and take the first residuals.count patches; the patch positions
  // below rely on the band steps following them.
  for (int i = 0; i < residuals.count; ++i) {
    const ResidualStep& r = kResiduals50A[static_cast<size_t>(residuals.residualIndices[i])];
    const int32_t band = GetSoftwareBand50A(r.stepCentre);
    const double lo = r.lo / kLoUnit;
    SweepEntry e;
    e.frontEnd = frontEnd(band);
    e.ifWord = static_cast<uint16_t>(r.secondLO / kLoUnit);
    // Hardware bands 2 and 3 count in 200 kHz, which also keeps the word within 16 bits: 7050 MHz
    // is 70500 units and is sent as 35250.
    e.loWord = static_cast<uint16_t>(r.hardwareBand > 1 ? lo / 2 : lo);
    e.stepWord = 1;
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = 1;
    command.SetEntry(entry++, e);
    info.patches.Append({binsPerPatch, band, info.binOffset, r.stepCentre, kSweepIFHalfSpan50A, 0});
    // Row of the band step nearest the spur, counted past the look-aside rows: with a first centre
    // of 2200 MHz, 20 MHz steps and two residuals, 3080 MHz falls in row 44 + 2 = 46.
    residuals.patchPositions[i] = RoundToInt((r.spur - info.firstCenter) / loStepHz) + residuals.count;
  }

  int remaining = info.stepCount - residuals.count;
  double c = info.firstCenter;
  for (int32_t band = info.sweepBand; remaining > 0 && entry < DeviceCommand::kMaxEntries; ++band) {
    const LoBand& lut = table[static_cast<size_t>(std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1))];
    // Steps beyond the last band's stop all go into the last entry.
    const bool last = band + 1 >= static_cast<int32_t>(table.size());
    // Counts the steps whose centres do not pass the band's stop: with the stop 50 MHz above c and
    // 20 MHz steps, 2.5 + 1 truncates to 3.
    int n = last ? remaining : static_cast<int>((lut.stop - c) / loStepHz + 1);
    // At least one step an entry, so the loop advances even when c already lies past the band's
    // stop.
    n = std::clamp(n, 1, remaining);
    const bool halves = HalvesWords50A(lut.hardwareBand);
    const double lo = (c + lut.firstIF + info.loOffset) / kLoUnit;
    SweepEntry e;
    e.frontEnd = frontEnd(band);
    e.ifWord = static_cast<uint16_t>(lut.secondLO / kLoUnit);
    e.loWord = static_cast<uint16_t>(halves ? lo / 2 : lo);
    e.stepWord = static_cast<uint16_t>(halves ? info.loStep / 2 : info.loStep);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command.SetEntry(entry++, e);
    // c runs on across entries, so the next band continues the same LO grid.
    for (int k = 0; k < n; ++k, c += loStepHz) {
      info.patches.Append({binsPerPatch, std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1),
                           info.binOffset, c, 0.0, 0});
    }
    remaining -= n;
    // Look-aside entries are left out here, while the command's entry count covers both kinds.
    ++info.bandEntryCount;
  }
  command.SetEntryCount(static_cast<uint16_t>(entry));
}

}  // namespace wz
