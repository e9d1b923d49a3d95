// The WZ50C/50D's entry encodings and sweep command: the model's band table
// with the WZ50C's retuned band 8 and directly sampled band zero, the
// WZ50D's temperature tuning word and UART switch points, and the rough
// gains of the steps.

#include <algorithm>
#include <array>

#include "instrument/base/little_endian.h"
#include "wz/core/model/tuning.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_command.h"

namespace wz {
namespace {

// Byte position of the first UART word in the command; word i goes to 784 + 4 * i, so the eight
// words there is room for end at byte 815.
constexpr int kUARTWordsOffset = 784;
// The command's room for UART words.
constexpr int kMaxUARTWords = 8;

// Band 8 of the WZ50C is tuned 1.6 MHz up, away from a spur, and its steps
// read that much lower in the IF.
constexpr int32_t kTweakedBand = 8;
constexpr double kBand8Tweak = 1.6e6;
// The same shift as kBand8Tweak in bins: a quarter of the FFT spans 20 MHz, so the whole spans 80
// MHz and 1.6 / 80 is 0.02. Change the two together.
constexpr double kBand8TweakBins = 0.02;  // of the FFT size
// Band zero is sampled directly: its steps are read around 20 MHz.
constexpr double kDirectCentre = 20e6;
constexpr double kDirectLowBandStop = 10e6;

// WZ50D entry bits per band 0..12 (13 and above take the last column).
struct Bits50D {
  uint8_t t1, t2, t3, t4, t5;
};
// t5 is the one column that gets split over two bytes of the word; the others are ORed into a
// single byte.
constexpr std::array<Bits50D, 14> kBits50D = {{
    {0, 0, 2, 0, 11}, {0, 8, 2, 0, 0}, {0, 8, 2, 1, 3}, {0, 8, 2, 1, 2}, {0, 8, 2, 1, 4},
    {0, 8, 2, 1, 1},  {0, 8, 2, 1, 10}, {0, 8, 2, 1, 9}, {0, 8, 2, 1, 7}, {4, 8, 0, 7, 7},
    {4, 8, 0, 7, 8},  {4, 8, 0, 5, 6}, {0, 8, 0, 3, 5}, {4, 8, 0, 3, 5},
}};

// Takes the hardware band, not the index into the LO table. The closing return covers 4, 5, 9, 10
// and everything from 12 up.
uint8_t BandCode50C(int band) {
  if (band <= 2) return 0;
  if (band == 3) return 1;
  if (band == 6 || band == 11) return 3;
  if (band == 7 || band == 8) return 4;
  return 2;
}

uint32_t FrontEndWord50C(const S3Ctrl& s, uint32_t portWord) {
  std::array<uint8_t, 4> bytes{};
  // flagA wins over flagB. The port word is ORed on top, so it can set mode bits but not clear
  // them.
  const uint8_t modeBits = s.flagA != 0 ? 0 : (s.flagB != 0 ? 3 : 1);
  bytes[0] = static_cast<uint8_t>(modeBits | (portWord & 0xFF));
  bytes[1] = static_cast<uint8_t>(s.blocksExponent << 4 | BandCode50C(s.band));
  bytes[2] = 0;
  // Modulo 256 only the low three bits of band + 1 survive, so bands 3 and 11 look alike here and
  // the band code in byte 1 tells them apart. Attenuation is added below them and is at least 1:
  // band 8 with attenuation 2 gives 288 + 2 = 290, stored as 34. An attenuation of 32 or more
  // would run into the band bits.
  const int bandBits = s.band >= 1 ? s.band * 32 + 32 : 0;
  bytes[3] = static_cast<uint8_t>((bandBits + std::max<int>(s.attenuation, 1)) % 256);
  return instrument::LoadLE32(bytes.data());
}

uint32_t FrontEndWord50D(const S3Ctrl& s, uint32_t portWord) {
  std::array<uint8_t, 4> bytes{};
  const uint8_t modeBits = s.flagA != 0 ? 0 : (s.flagB != 0 ? 3 : 1);
  const Bits50D& t = kBits50D[static_cast<size_t>(std::clamp<int>(s.band, 0, 13))];
  // The mask lets only bits 3, 5 and 6 of the port word through, where the WZ50C's word takes its
  // whole low byte.
  bytes[0] = static_cast<uint8_t>(modeBits | (portWord & 0x68));
  bytes[1] = static_cast<uint8_t>(t.t2 | s.blocksExponent << 4 | t.t1 | t.t3);
  // t5 straddles two bytes: its upper bits sit below the attenuation and its lowest bit becomes
  // the top bit of byte 3. Band 0's 11 gives 5 here and 128 there.
  bytes[2] = static_cast<uint8_t>(s.attenuation << 3 | t.t5 >> 1);
  bytes[3] = static_cast<uint8_t>((t.t4 | t.t5 << 7) % 256);
  return instrument::LoadLE32(bytes.data());
}

}  // namespace

uint32_t FrontEndWord50CD(int32_t deviceType, const S3Ctrl& control, uint32_t portWord) {
  return deviceType == kDeviceTypeWZ50D ? FrontEndWord50D(control, portWord) : FrontEndWord50C(control, portWord);
}

// Walks up the band table from the band of the first centre, writing one command entry per band
// and one patch per LO step. The caller must have set the first centre, LO step, step count, FFT
// size, narrow factor and blocks per step in info; the patches, entry count and sweep band are
// rebuilt here.
void PlanSweepCommand50C(const SweepCommandInput50C& input, SweepInfo& info, DeviceCommand& command) {
  const Settings& s = input.settings;
  const Corrections50C& corrections = input.corrections;
  const std::span<const UARTSweepState> switchPoints = input.uartSwitchPoints;
  const bool wz50d = input.deviceType == kDeviceTypeWZ50D;
  const bool wz50c = input.deviceType == kDeviceTypeWZ50C;
  const std::span<const LoBand> loTable = LoTable50CD(input.deviceType, input.revision);
  const bool uartSchedule = !switchPoints.empty();
  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);

  command.Clear();
  command.SetOpcode(kOpConfigure);
  command.SetU16(kModeOffset, kModeSweep);
  if (wz50d) command.SetU32(kTemperatureTuningOffset, corrections.GetWZ50DTempTuningValue());

  info.patches.Clear();
  info.bandEntryCount = 0;
  info.sweepBand = GetBand50CD(input.deviceType, input.revision, info.firstCenter);
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / (4 * info.narrowFactor));
  const double loStepHz = info.loStep * kLoUnit;
  const int32_t lastBand = static_cast<int32_t>(loTable.size()) - 1;

  std::array<uint32_t, kMaxUARTWords> uartWords{};
  int uartWord = -1;
  int uartEntry = -1;
  int remaining = info.stepCount;
  double c = info.firstCenter;
  for (int32_t band = std::min(info.sweepBand, lastBand); remaining > 0 && info.bandEntryCount < DeviceCommand::kMaxEntries;
       band = std::min(band + 1, lastBand)) {
    const LoBand& lut = loTable[static_cast<size_t>(band)];
    // One flag drives both the raised LO word and the shifted start bin. If only one of them
    // moved, the band's trace would be displaced by 1.6 MHz.
    const bool tweaked = wz50c && band == kTweakedBand && info.narrowFactor == 1 && !info.useIfOffsetOverride &&
                         !s.rejection;
    // The entry encodings want the hardware's band number, while gain and attenuation are looked
    // up by table index.
    control.band = static_cast<int8_t>(lut.hardwareBand);
    control.gain = static_cast<uint8_t>(corrections.GetGain(band));
    control.attenuation = static_cast<uint8_t>(corrections.GetAtten(band));
    // Steps beyond the last band's stop all go into the last entry.
    int n = band == lastBand ? remaining : static_cast<int>((lut.stop - c) / loStepHz + 1);
    // A centre already past the band's stop can give zero or less, and one step is still taken so
    // that the walk advances. The loop condition keeps remaining above zero, which the clamp's
    // bounds rely on.
    n = std::clamp(n, 1, remaining);
    SweepEntry e;
    e.frontEnd = FrontEndWord50CD(input.deviceType, control, input.portWord);
    // The LO offset goes into this word and the next alike, so the distance between the two LOs
    // stays the same apart from rounding.
    e.ifWord = static_cast<uint16_t>(RoundToInt((lut.secondLO + info.loOffset) / kIFWordUnit50CD));
    e.loWord = static_cast<uint16_t>(
        RoundToInt((c + lut.firstIF + info.loOffset + (tweaked ? kBand8Tweak : 0.0)) / kLOWordUnit50CD));
    e.stepWord = static_cast<uint16_t>(info.loStep / 4);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command.SetEntry(info.bandEntryCount++, e);

    for (int k = 0; k < n; ++k) {
      Patch p{binsPerPatch, band, info.binOffset, c, 0.0, static_cast<uint8_t>(lut.inversion)};
      // Only the patch's recorded centre is fixed at 20 MHz; c keeps following the swept
      // frequency, and on the WZ50D it decides which start bin applies.
      if (band == 0 && (wz50c || c < kDirectLowBandStop)) {
        p.startBin = -info.fftSize / 8;
        p.center = kDirectCentre;
      } else if (band == 0) {
        p.startBin = 0;
        p.center = kDirectCentre;
      } else if (tweaked) {
        // The cast drops the fraction: an FFT of 4096 gives -81.92 and so starts at -81.
        p.startBin = static_cast<int32_t>(-info.fftSize * kBand8TweakBins);
      }
      info.patches.Append(p);
      // Advanced before the switch points are checked, so they are compared with the centre after
      // the patch just appended.
      c += loStepHz;
      if (!uartSchedule) continue;
      // A new UART word starts where the next switch point lies behind the
      // LO; each word counts the steps it covers.
      const int entries = static_cast<int>(switchPoints.size());
      if (uartEntry + 1 < entries && switchPoints[static_cast<size_t>(uartEntry + 1)].frequency < c &&
          uartWord + 1 < kMaxUARTWords) {
        // Several points passed within one step cost a single word, which carries the data of the
        // last of them.
        while (uartEntry + 1 < entries && switchPoints[static_cast<size_t>(uartEntry + 1)].frequency < c) {
          ++uartEntry;
        }
        // Data fills the top byte and the step count grows from zero below it: data 5 over three
        // steps ends as 0x05000003.
        uartWords[static_cast<size_t>(++uartWord)] =
            static_cast<uint32_t>(switchPoints[static_cast<size_t>(uartEntry)].data) << 24;
      }
      // Steps before the first switch point are counted nowhere. Once all eight words are in use,
      // the last one counts every further step.
      if (uartWord >= 0) ++uartWords[static_cast<size_t>(uartWord)];
    }
    remaining -= n;
  }
  command.SetEntryCount(static_cast<uint16_t>(info.bandEntryCount));
  for (int i = 0; i <= uartWord; ++i) command.SetU32(kUARTWordsOffset + 4 * i, uartWords[static_cast<size_t>(i)]);
  std::array<uint8_t, 2 * Corrections50C::kMaxRoughGainPairs> rough{};
  int pairs = 0;
  // Has to follow the loop, because the gains are worked out from the finished patches. On false
  // the command's gain bytes are left as they are.
  if (corrections.GetRoughGainArray(rough, info.patches, &pairs)) {
    for (size_t i = 0; i < rough.size(); ++i) command.SetU8(kRoughGainOffset + static_cast<int>(i), rough[i]);
  }
}

}  // namespace wz
