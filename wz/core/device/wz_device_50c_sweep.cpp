// What a WZ50C/50D does with its sweep plans (the sweep and the
// band-zero-only sweep): the sweep command's entries over the model's band
// table with its UART switch points and rough gains, the corrections and
// the sweep engines.

#include <algorithm>
#include <array>
#include <cmath>

#include "wz/core/data/data_block.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_50c.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/core/model/tuning.h"

namespace wz {
namespace {

constexpr uint32_t kBandZeroOnlyFlag = 1u << 31;
constexpr int32_t kTypeWZ50C = 2;
constexpr int kSweepTemperatureTuningOffset = 12;  // WZ50D
constexpr int kUARTWordsOffset = 784;

// Band 8 of the WZ50C is tuned 1.6 MHz up, away from a spur, and its steps
// read that much lower in the IF.
constexpr int32_t kTweakedBand = 8;
constexpr double kBand8Tweak = 1.6e6;
constexpr double kBand8TweakBins = 0.02;  // of the FFT size
// Band zero is sampled directly: its steps are read around 20 MHz.
constexpr double kDirectCentre = 20e6;
constexpr double kDirectLowBandStop = 10e6;

// WZ50D entry bits per band 0..12 (13 and above take the last column).
struct Bits50D {
  uint8_t t1, t2, t3, t4, t5;
};
constexpr std::array<Bits50D, 14> kBits50D = {{
    {0, 0, 2, 0, 11}, {0, 8, 2, 0, 0}, {0, 8, 2, 1, 3}, {0, 8, 2, 1, 2}, {0, 8, 2, 1, 4},
    {0, 8, 2, 1, 1},  {0, 8, 2, 1, 10}, {0, 8, 2, 1, 9}, {0, 8, 2, 1, 7}, {4, 8, 0, 7, 7},
    {4, 8, 0, 7, 8},  {4, 8, 0, 5, 6}, {0, 8, 0, 3, 5}, {4, 8, 0, 3, 5},
}};

uint8_t BandCode50C(int band) {
  if (band <= 2) return 0;
  if (band == 3) return 1;
  if (band == 6 || band == 11) return 3;
  if (band == 7 || band == 8) return 4;
  return 2;
}

}  // namespace

void Device50C::PackSettings(const S3Ctrl* s, unsigned char* bytes) const {
  if (IsWZ50D()) {
    PackSettings50D(s, bytes);
  } else {
    PackSettings50C(s, bytes);
  }
}

void Device50C::PackSettings50C(const S3Ctrl* s, unsigned char* bytes) const {
  const uint8_t modeBits = s->flagA != 0 ? 0 : (s->flagB != 0 ? 3 : 1);
  bytes[0] = static_cast<uint8_t>(modeBits | (PortWord() & 0xFF));
  bytes[1] = static_cast<uint8_t>(s->blocksExponent << 4 | BandCode50C(s->band));
  bytes[2] = 0;
  const int bandBits = s->band >= 1 ? s->band * 32 + 32 : 0;
  bytes[3] = static_cast<uint8_t>((bandBits + std::max<int>(s->attenuation, 1)) % 256);
}

void Device50C::PackSettings50D(const S3Ctrl* s, unsigned char* bytes) const {
  const uint8_t modeBits = s->flagA != 0 ? 0 : (s->flagB != 0 ? 3 : 1);
  const Bits50D& t = kBits50D[static_cast<size_t>(std::clamp<int>(s->band, 0, 13))];
  bytes[0] = static_cast<uint8_t>(modeBits | (PortWord() & 0x68));
  bytes[1] = static_cast<uint8_t>(t.t2 | s->blocksExponent << 4 | t.t1 | t.t3);
  bytes[2] = static_cast<uint8_t>(s->attenuation << 3 | t.t5 >> 1);
  bytes[3] = static_cast<uint8_t>((t.t4 | t.t5 << 7) % 256);
}

wzStatus Device50C::ConfigureSweepMode(uint32_t flag) {
  if ((flag & kBandZeroOnlyFlag) != 0) return ConfigureBandZeroOnlySweep();
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const wzStatus planned = PlanSweep50C(s, oscRatio_, info);
  if (planned != wzNoError) return planned;

  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  SetupSweepCommand();
  corrections_->BuildCorrectionArray(&s, &info, false);
  const wzStatus built = InstallSweepEngine(SweepEngineKind::k50C);
  if (built != wzNoError) return built;
  SetMode(kModeSweepAcq);
  return wzNoError;
}

wzStatus Device50C::ConfigureBandZeroOnlySweep() {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  PlanBandZeroOnlySweep50C(s, oscRatio_, info);
  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  SetupSweepCommand();
  const wzStatus built = InstallSweepEngine(SweepEngineKind::kBandZeroCal50C);
  if (built != wzNoError) return built;
  SetMode(kModeSweepAcq);
  return wzNoError;
}

void Device50C::SetupSweepCommand() {
  SweepInfo& info = sweepInfo_;
  const Settings& s = *settings_;
  const bool uartSchedule = !uartSweepList_.empty();
  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);

  command_.Clear();
  command_.SetOpcode(kOpConfigure);
  command_.SetU16(kModeOffset, kModeSweep);
  if (IsWZ50D()) command_.SetU32(kSweepTemperatureTuningOffset, corrections_->GetWZ50DTempTuningValue());

  info.patches.Clear();
  info.bandEntryCount = 0;
  info.sweepBand = GetBand50CD(GetDeviceType(), GetRev(), info.firstCenter);
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / (4 * info.narrowFactor));
  const double loStepHz = info.loStep * kLoUnit;
  const bool wz50c = GetDeviceType() == kTypeWZ50C;
  const int32_t lastBand = static_cast<int32_t>(loTable_.size()) - 1;

  std::array<uint32_t, kMaxUARTStreamEntries> uartWords{};
  int uartWord = -1;
  int uartEntry = -1;
  int remaining = info.stepCount;
  double c = info.firstCenter;
  for (int32_t band = std::min(info.sweepBand, lastBand); remaining > 0 && info.bandEntryCount < DeviceCommand::kMaxEntries;
       band = std::min(band + 1, lastBand)) {
    const LoBand& lut = loTable_[static_cast<size_t>(band)];
    const bool tweaked = wz50c && band == kTweakedBand && info.narrowFactor == 1 && !info.useIfOffsetOverride &&
                         !s.rejection;
    control.band = static_cast<int8_t>(lut.hardwareBand);
    control.gain = static_cast<uint8_t>(corrections_->GetGain(band));
    control.attenuation = static_cast<uint8_t>(corrections_->GetAtten(band));
    std::array<unsigned char, 4> bytes{};
    PackSettings(&control, bytes.data());
    // Steps beyond the last band's stop all go into the last entry.
    int n = band == lastBand ? remaining : static_cast<int>((lut.stop - c) / loStepHz + 1);
    n = std::clamp(n, 1, remaining);
    SweepEntry e;
    e.frontEnd = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    e.ifWord = static_cast<uint16_t>(RoundToInt((lut.secondLO + info.loOffset) / kIFWordUnit50CD));
    e.loWord = static_cast<uint16_t>(
        RoundToInt((c + lut.firstIF + info.loOffset + (tweaked ? kBand8Tweak : 0.0)) / kLOWordUnit50CD));
    e.stepWord = static_cast<uint16_t>(info.loStep / 4);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command_.SetEntry(info.bandEntryCount++, e);

    for (int k = 0; k < n; ++k) {
      Patch p{binsPerPatch, band, info.binOffset, c, 0.0, static_cast<uint8_t>(lut.inversion)};
      if (band == 0 && (wz50c || c < kDirectLowBandStop)) {
        p.startBin = -info.fftSize / 8;
        p.center = kDirectCentre;
      } else if (band == 0) {
        p.startBin = 0;
        p.center = kDirectCentre;
      } else if (tweaked) {
        p.startBin = static_cast<int32_t>(-info.fftSize * kBand8TweakBins);
      }
      info.patches.Append(p);
      c += loStepHz;
      if (!uartSchedule) continue;
      // A new UART word starts where the next switch point lies behind the
      // LO; each word counts the steps it covers.
      const int entries = static_cast<int>(uartSweepList_.size());
      if (uartEntry + 1 < entries && uartSweepList_[static_cast<size_t>(uartEntry + 1)].frequency < c &&
          uartWord + 1 < kMaxUARTStreamEntries) {
        while (uartEntry + 1 < entries && uartSweepList_[static_cast<size_t>(uartEntry + 1)].frequency < c) {
          ++uartEntry;
        }
        uartWords[static_cast<size_t>(++uartWord)] =
            static_cast<uint32_t>(uartSweepList_[static_cast<size_t>(uartEntry)].data) << 24;
      }
      if (uartWord >= 0) ++uartWords[static_cast<size_t>(uartWord)];
    }
    remaining -= n;
  }
  command_.SetEntryCount(static_cast<uint16_t>(info.bandEntryCount));
  for (int i = 0; i <= uartWord; ++i) command_.SetU32(kUARTWordsOffset + 4 * i, uartWords[static_cast<size_t>(i)]);
  std::array<uint8_t, 2 * Corrections50C::kMaxRoughGainPairs> rough{};
  int pairs = 0;
  if (Corrections().GetRoughGainArray(rough, info.patches, &pairs)) {
    for (size_t i = 0; i < rough.size(); ++i) command_.SetU8(kRoughGainOffset + static_cast<int>(i), rough[i]);
  }
}

}  // namespace wz
