/*
 * Turns a ZR80 synthesizer frequency into the register words that tune its VCO, dividers,
 * reference PLL and DDS. ZR80ConfigLOHelper expands one measured band table into a table per
 * temperature, and GetLOConfig reads core, band, charge pump and reference divider for a frequency
 * from them, so the tables must be loaded first. SetFreq takes that configuration and chains the
 * small generators. Each generator starts writing at the pointer it is given and returns its word
 * count, which the callers add to their offset before the next one.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf_words.h"
#include "zr/core/frontend/zr80_frontend.h"

namespace zr {

namespace {

// Reference divider (3 or 4) of each LO step; LO indexes 5s .. 5s + 4 share
// step s's entry, and index 2624 uses 4.
constexpr std::string_view kRefDividerDigits =
    "3333333433443434334334443" "3344344334334434334444443" "3333344433444443433433334"
    "4443334434334444444344433" "4333334343443444334344443" "4444433344343444343433334"
    "4434443334433444443343334" "3444433434434343434343343" "3444434344344434344433444"
    "4344434434344334443434434" "4344433444334443333344344" "4333344444444443333444334"
    "3434334344344343343444334" "4343333343334343444344333" "3333433343334433344444434"
    "4333343343444433443334443" "4334443334433333334344443" "3433333444444333343344434"
    "4434344434443334344334434" "4334343343343343344343344" "3443343444334444444444444";
static_assert(kRefDividerDigits.size() == kZR80Steps);

// The index must already lie in 0..2624, since the digit lookup is unchecked; GetLOConfig clamps
// it first. LO index 37 belongs to step 7, whose digit gives a divider of 4.
uint8_t RefDivider(int loIndex) {
  if (loIndex == kZR80LOIndexes - 1) return 4;
  return static_cast<uint8_t>(kRefDividerDigits[loIndex / 5] - '0');
}

// Per-core drift of the VCO bands with temperature: MHz per calibration
// temperature step at band 0, and its growth per band.
constexpr float kDriftBase[4] = {2.25f, 2.75f, 3.5f, 4.0f};
constexpr float kDriftPerBand[4] = {0.0087890625f, 0.009765625f, 0.01171875f, 0.017578125f};
constexpr int kCalTableIndex = 7;  // the band table the factory measured

}  // namespace

// The core is one-hot in bits 16-19 and the band is stored inverted in bits 4-11. Core 0, band 255
// therefore gives 0x0061200B, the value InitLO also writes to register 0x141.
uint32_t ZR80CoreBandValue(int core, int band) {
  return 0x00602000u | (1u << (16 + core)) | (static_cast<uint32_t>(255 - band) << 4) | 0xBu;
}

void ZR80ConfigLOHelper::LoadLOTablesFromCal(const ZR80CalData* image) {
  for (int t = 0; t < kTempCount; ++t) {
    for (int c = 0; c < kCores; ++c) {
      for (int j = 0; j < kBands; ++j) {
        const float measured = image->vcoBandMHz[c][j];
        const float drift = std::fma(static_cast<float>(j), kDriftPerBand[c], kDriftBase[c]);
        // Index 7 keeps the measured values exactly; the other tables move by the drift times
        // their distance from 7, so lower indexes get higher frequencies. For core 0, band 0,
        // index 0 lies 7 * 2.25 = 15.75 MHz above the measurement.
        bandMHz_[t][c][j] = t == kCalTableIndex
                                ? measured
                                : std::fma(-drift, static_cast<float>(t - kCalTableIndex), measured);
      }
    }
    auto& bands = bandMHz_[t];
    // Adjacent cores change over halfway between the top band of one and the bottom band of the
    // next.
    coreThreshold_[t] = {(bands[0][255] + bands[1][0]) / 2, (bands[1][255] + bands[2][0]) / 2,
                         (bands[2][255] + bands[3][0]) / 2, 6600.0f};
  }
}

void ZR80ConfigLOHelper::GetCoreBandFromLOFreq(float mhz, int t, uint8_t& core, uint8_t& band) const {
  t = std::clamp(t, 0, kTempCount - 1);
  const auto& thresholds = coreThreshold_[t];
  const int c = mhz < thresholds[0] ? 0 : mhz < thresholds[1] ? 1 : mhz < thresholds[2] ? 2 : 3;
  const auto& bands = bandMHz_[t][c];
  int j = 0;
  // A binary search over ascending band frequencies: eight probes build the highest band still
  // below mhz. The step after it moves up one band if that is strictly nearer, so a tie keeps the
  // lower band. Frequencies beyond either end settle on band 0 or 255.
  for (int bit = 128; bit > 0; bit >>= 1) {
    if (bands[j | bit] < mhz) j |= bit;
  }
  if (j < kBands - 1 && std::fabs(bands[j + 1] - mhz) < std::fabs(bands[j] - mhz)) ++j;
  core = static_cast<uint8_t>(c);
  band = static_cast<uint8_t>(j);
}

ZR80LOTLConfig ZR80ConfigLOHelper::GetLOConfig(int loIndex, double mhz,
                                               const Corrections& corrections) const {
  loIndex = std::clamp(loIndex, 0, kZR80LOIndexes - 1);
  // The fraction rounds to the nearest table, so index 6 with fraction 0.5 uses table 7.
  const int t = std::clamp(corrections.CurrentTempIndex() + (corrections.CurrentTempFrac() >= 0.5f ? 1 : 0),
                           0, kTempCount - 1);
  // Below 3300 MHz the VCO runs at twice the output frequency.
  const float vcoMHz = static_cast<float>(mhz < 3300.0 ? 2.0 * mhz : mhz);
  ZR80LOTLConfig config;
  GetCoreBandFromLOFreq(vcoMHz, t, config.core, config.band);
  config.chargePump = corrections.ZR80Image().chargePump[t][loIndex];
  config.refDivider = RefDivider(loIndex);
  return config;
}

int ZR80ConfigLO::DisablePLL(uint32_t* out) const {
  FrontEndWordWriter w(out);
  w.Reg(0x120, {0x4143, 0x4142, 0x4, 0x101});
  w.Nop();
  return w.Count();
}

int ZR80ConfigLO::SetLOShiftReg(uint32_t* out, int value) const {
  FrontEndWordWriter w(out);
  w.Reg(0x110, {static_cast<uint32_t>(value)});
  w.Nop();
  w.Wait(0x36);
  return w.Count();
}

int ZR80ConfigLO::TuneDDS(uint32_t* out, double mhz, bool hiRes) const {
  FrontEndWordWriter w(out);
  WriteDDSTuningWords(w, mhz, hiRes);
  w.Nop();
  // The wait grows with the values written: 198 clocks for each of the three or two DDS words.
  w.Wait(hiRes ? 594 : 396);
  return w.Count();
}

int ZR80ConfigLO::SetCoreBand(uint32_t* out, int core, int band) const {
  FrontEndWordWriter w(out);
  w.Reg(0x140, {0x20C00FBA, ZR80CoreBandValue(core, band), 0x60C00FBA});
  w.Nop();
  return w.Count();
}

int ZR80ConfigLO::Set4355Divider(uint32_t* out, int n) const {
  FrontEndWordWriter w(out);
  w.Reg(0x141, {n > 1 ? 0x1520E3F6u : 0x1500E3F6u, 0x1000});
  w.Nop();
  return w.Count();
}

int ZR80ConfigLO::Set4002(uint32_t* out, int r, int, int polarity, int chargePump) const {
  // The multiplication places the charge-pump setting twice, at bit 15 and at bit 18. A setting of
  // 5 gives 0x168000; the two copies stay apart for settings 0..7.
  const uint32_t x = (static_cast<uint32_t>(polarity & 1) << 7) | static_cast<uint32_t>(chargePump) * 0x48000u;
  FrontEndWordWriter w(out);
  w.Reg(0x120, {x | 0x4023, x | 0x4022, 4u * static_cast<uint32_t>(r), 0x101});
  w.Nop();
  w.Wait(0x258);
  return w.Count();
}

int ZR80ConfigLO::Tris4002(uint32_t* out) const {
  FrontEndWordWriter w(out);
  w.Reg(0x120, {0x4127});
  w.Nop();
  w.Wait(0x96);
  return w.Count();
}

int ZR80ConfigLO::SetRN4002(uint32_t* out, int r) const {
  FrontEndWordWriter w(out);
  w.Reg(0x120, {4u * static_cast<uint32_t>(r) + 0x100000, 0x101});
  w.Nop();
  w.Wait(0x12C);
  return w.Count();
}

int ZR80ConfigLO::Start4002(uint32_t* out, int polarity, int chargePump) const {
  FrontEndWordWriter w(out);
  w.Reg(0x120, {(static_cast<uint32_t>(polarity & 1) << 7) |
                    static_cast<uint32_t>(chargePump) * 0x48000u | 0x4022});
  w.Nop();
  w.Wait(0x96);
  return w.Count();
}

int ZR80ConfigLO::Set6945Div(uint32_t* out, int n) const {
  FrontEndWordWriter w(out);
  w.Reg(0x130, {0x440, static_cast<uint32_t>(n) + 0x1018});
  w.Nop();
  w.Wait(0xCC);
  return w.Count();
}

// The pieces add up to 4 + 5 + 5 + 10 + 10 + 5 = 39 words, which kInitLOWords must match because
// callers size their buffers from it.
int ZR80ConfigLO::InitLO(uint32_t* out) const {
  int n = SetLOShiftReg(out, 0x0A);
  n += TuneDDS(out + n, 100.0, false);  // reference DDS parked at 100 MHz
  FrontEndWordWriter w(out + n);
  w.Reg(0x100, {0x240C03FF, 0x240C03FF});
  w.Nop();
  w.Wait(0x18C);
  w.Reg(0x140, {0x4000050C, 0x0061200B, 0x60000FBA, 0x0B203E49, 0x102D0438, 0x100002E7, 0x1500E3F6});
  w.Nop();
  w.Wait(0x40C);
  w.Reg(0x140, {0x00800005, 0x00023F04, 0x00000003, 0x00000102, 0x00000001, 0x00010000});
  w.Nop();
  w.Wait(0x378);
  w.Wait(0x4000);
  w.Reg(0x140, {0x00000001, 0x00800005});
  w.Nop();
  w.Wait(0x1BC);
  return n + w.Count();
}

int ZR80ConfigLO::SetCalLOStep(uint32_t* out, int step) const {
  int n = DisablePLL(out);
  n += SetLOShiftReg(out + n, 0x0A);
  n += TuneDDS(out + n, 100.0, true);
  FrontEndWordWriter w(out + n);
  w.Nop();
  // Steps above 511, cores 2 and 3, get the same output setting that Set4355Divider writes for a
  // divider above 1. Step 700 parks on core 2, band 188.
  w.Reg(0x140, {step > 511 ? 0x1520E3F6u : 0x1500E3F6u, 0x1000, 0x20C00FBA,
                ZR80CoreBandValue(step / 256, step % 256), 0x60C00FBA});
  w.Nop();
  return n + w.Count();
}

int ZR80ConfigLO::SetFreq(uint32_t* out, double mhz, ZR80LOTLConfig config) const {
  if (mhz < 3100.0 || mhz > 6200.0) return 0;

  // Offset loop: the VCO divided by N sits 90..250 MHz above (or, failing
  // that, below) the 1000 MHz reference; the smallest such offset wins.
  int divider = 0;
  double offset = 0.0;
  // The pass above the reference runs first and the one below it is tried only if nothing fitted.
  // At 4000 MHz no divider gives an offset above, so N = 5 is taken: 800 MHz, 200 MHz below.
  for (int sign : {1, -1}) {
    for (int n = 3; n <= 6; ++n) {
      const double d = sign * (mhz / n - 1000.0);
      if (d >= 89.99 && d <= 250.01 && (divider == 0 || d < offset)) {
        divider = n;
        offset = d;
      }
    }
    if (divider != 0) break;
  }
  if (divider == 0) {
    divider = 3;
    offset = 1000.0;
  }

  const bool refBy4 = config.refDivider == 4;
  // The factor folds offsets of 90..250 MHz into a narrower DDS range, about 120..200 MHz with
  // divider 4 and 94..188 MHz with divider 3. An offset of 200 MHz with divider 3 gives 150 MHz.
  const double k = refBy4 ? (offset > 150.0 ? 0.8 : 4.0 / 3.0) : (offset > 125.0 ? 0.75 : 1.5);
  const double ddsMHz = offset * k;
  const auto loopValue = static_cast<uint32_t>(std::floor(ddsMHz * 512.0 / (config.refDivider * 250.0) + 0.5));
  // Polarity is 1 when both tests agree, so crossing the reference or moving the DDS to the other
  // side of the offset each reverses it.
  const int polarity = ((mhz / divider < 1000.0) == (ddsMHz > offset)) ? 1 : 0;

  // Tris4002 comes before the core, divider and DDS writes, and Start4002 after them, so the loop
  // is started on settings that are already in place. The shift register moves from 0x4A to 0xCA
  // last.
  int n = SetLOShiftReg(out, 0x4A);
  out[n++] = 0x53;  // wait 0x53 clocks
  n += Tris4002(out + n);
  n += SetCoreBand(out + n, config.core, config.band);
  n += Set6945Div(out + n, divider);
  n += SetRN4002(out + n, config.refDivider);
  // This 3300 MHz limit must match the one in GetLOConfig, which chose the band for twice the
  // frequency below it.
  n += Set4355Divider(out + n, mhz < 3300.0 ? 2 : 1);
  n += TuneDDS(out + n, ddsMHz, true);
  n += Start4002(out + n, polarity, config.chargePump);
  n += SetLOShiftReg(out + n, 0xCA);
  FrontEndWordWriter w(out + n);
  w.Reg(0x02C, {loopValue});
  w.Nop();
  return n + w.Count();
}

}  // namespace zr
