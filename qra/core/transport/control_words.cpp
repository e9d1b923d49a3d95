/*
 * Packs front-end settings into command words, choosing most fields by threshold tests on the RF
 * frequency in MHz. Both models start from CommonFields, which places the amplifier code, filter
 * code, attenuator and mode bits; each model's function then adds its own path or band bits. The
 * QRA50 gets a single word as the return value, while the QRA80 appends two or three words to the
 * caller's list. No state is kept between calls.
 */
#include "qra/core/transport/control_words.h"

#include <algorithm>

#include "qra/core/model/frequency_bands.h"

namespace qra {

namespace {

// Filter code of the first row whose frequency lies below f (MHz).
struct FilterRow {
  double above;
  int code;
};

// Rows must stand in falling order of frequency, since the first one below mhz wins. The test is
// strict: in the QRA50 table 1000 MHz takes the 940 row, code 2, while exactly 940 falls to the
// 700 row, code 12.
template <size_t N>
int FilterCode(const FilterRow (&rows)[N], double mhz, int lowest) {
  for (const FilterRow& row : rows) {
    if (mhz > row.above) return row.code;
  }
  return lowest;
}

constexpr FilterRow kQra50Filters[] = {{5000, 8}, {3500, 6}, {2900, 10}, {1700, 14}, {940, 2},
                                       {700, 12}, {340, 4},  {180, 9},   {110, 1},   {80, 5}};
constexpr FilterRow kQra80Filters[] = {{14000, 15}, {8000, 13}, {6000, 14}, {4200, 6}, {3000, 7},
                                       {2600, 8},   {1700, 9},  {940, 10},  {700, 11}, {340, 5},
                                       {180, 4},    {110, 3},   {80, 2},    {17.5, 1}};

constexpr uint32_t kMutedAmplifier = 12;
constexpr uint32_t kAlwaysSet = 1u << 22 | 1u << 23;

// Fields every control word of both models shares.
uint32_t CommonFields(uint32_t amplifier, int filter, bool timebaseIsZero, int atten, bool dacTimesThree) {
  // The mask keeps the attenuator in bits 24 to 27; an index of 16 would otherwise run into the
  // DAC mode at bit 28.
  return kOpControl | amplifier << 8 | static_cast<uint32_t>(filter) << 12 | uint32_t{timebaseIsZero} << 21 |
         kAlwaysSet | (static_cast<uint32_t>(atten) & 0xFu) << 24 | uint32_t{dacTimesThree} << 28;
}

uint32_t Amplifier50(int gain, double mhz) {
  switch (gain) {
    case 0:
      return 4;
    case 2:
      return mhz <= 940.0 ? 1 : 11;
    default:
      return 14;
  }
}

uint32_t Amplifier80(int gain, double mhz) {
  if (mhz <= kQra80DigitalBandTopMHz) return gain == 0 ? 1 : 0;
  if (mhz <= 6000.0) return gain == 0 ? 4 : gain == 2 ? (mhz <= 700.0 ? 1 : 11) : 14;
  constexpr uint32_t kHighBand[] = {12, 6, 5, 7};  // gains 0 … 3
  return kHighBand[std::clamp(gain, 0, 3)];
}

// Band bits 16 and 17: none in the digital band, both above 6000 MHz, else
// bit 17 on the upper path and bit 16 below it.
uint32_t Band80(double mhz) {
  switch (GetBand80(mhz)) {
    case 0:
      return 0;
    case 3:
      return 3u << 16;
    case 2:
      return 1u << 17;
    default:
      return 1u << 16;
  }
}

// Amplifier path bits 18 and 19.
uint32_t AmplifierPath80(int gain, double mhz) {
  if (mhz <= kQra80DigitalBandTopMHz) return 0;
  if (mhz <= 6000.0) return gain >= 2 ? (mhz > 700.0 ? 1u << 19 : 1u << 18) : 0;
  return gain == 3 ? 3u << 18 : 0;
}

// The high-band level DAC: lower for a higher attenuator index, never below
// its floor.
constexpr int kLevelDacTop = 57672;
constexpr int kLevelDacPerAtten = 4078;
constexpr int kLevelDacFloor = 20970;

}  // namespace

int GetLPFFromFreq(double mhz) { return FilterCode(kQra50Filters, mhz, 13); }

int GetLPFFromFreq80(double mhz) { return FilterCode(kQra80Filters, mhz, 0); }

uint32_t BuildControlValue50(bool dacTimesThree, int atten, bool timebaseIsZero, double frequencyHz, int gain,
                             bool muted) {
  const double mhz = frequencyHz / 1e6;
  const bool upper = IsUpperPath(mhz);
  uint32_t word = CommonFields(muted ? kMutedAmplifier : Amplifier50(gain, mhz), GetLPFFromFreq(mhz),
                               timebaseIsZero, atten, dacTimesThree);
  // Bits 16 and 17 go together above 940 MHz with a nonzero gain. At 500 MHz gain 2 sets neither,
  // and a muted word or gain 0 sets bit 16 alone.
  if (muted || gain == 0 || mhz > 940.0) word |= 1u << 16;
  if (!muted && gain != 0 && mhz > 940.0) word |= 1u << 17;
  if (!muted && upper) word |= 1u << 18;  // path A
  if (!muted && !upper) word |= 1u << 19;  // path B
  if (!upper) word |= 1u << 20;
  return word;
}

void AddControlValues80(CommandWords& words, bool dacTimesThree, int atten, bool timebaseIsZero,
                        double frequencyHz, int gain, bool muted, bool lowFreqUpperBand) {
  const double mhz = frequencyHz / 1e6;
  const uint32_t attenIndex = static_cast<uint32_t>(atten) & 0xFu;
  if (mhz <= kQra80DigitalBandTopMHz) {
    words.Add(attenIndex << 9 | kOpLowBandAtten);
  }
  if (mhz > 6000.0) {
    words.Add(mhz > 14000.0 ? 0x0602B65Du : 0x0602AE5Du);
    // Index 9 gives 57672 − 9 × 4078 = 20970, exactly the floor, so indices 9 to 15 all send the
    // same level.
    const int level = std::max(kLevelDacTop - kLevelDacPerAtten * static_cast<int>(attenIndex), kLevelDacFloor);
    words.Add(0x1900002Du | static_cast<uint32_t>(level) << 8);
  } else {
    words.Add(0x0600005Du);
  }
  uint32_t word = CommonFields(muted ? kMutedAmplifier : Amplifier80(gain, mhz), GetLPFFromFreq80(mhz),
                               timebaseIsZero, atten, dacTimesThree);
  // Muting replaces both the band and the amplifier path bits with bit 16, whatever the frequency.
  word |= muted ? 1u << 16 : Band80(mhz) | AmplifierPath80(gain, mhz);
  if (lowFreqUpperBand) word |= 3u << 29;
  words.Add(word);
}

}  // namespace qra
