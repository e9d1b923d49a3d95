/*
 * Turns a requested LO, RF, gain and channel into front-end command words by table lookup, and
 * lays out the fixed power-up, wake and standby sequences. Configure picks the band from the RF,
 * derives the synthesizer output and divider from the LO, and stores the divider and VCO frequency
 * in the object; GenerateVCOSettings then reads those two members, so it depends on an earlier
 * Configure. Power-up and wake both end up in WriteSynthesizerBlock for the register list. Each
 * writer checks the room in its span before writing and returns its word count, which lets an
 * outer sequence place an inner one at an offset.
 */
#include "yq/core/frontend/yq70_config.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "platform/assert/always_assert.h"

namespace yq {

namespace {

constexpr const char* kConfigSource = "yq70_config";

constexpr uint32_t kSynthWrite = 0x20000000;  // | 24-bit register word
constexpr uint32_t kFiller = 0x00000000;
constexpr uint32_t kSynthWriteWait = 0x10000050;
// Entry 21 of the list needs a longer pause than the others.
constexpr uint32_t kSynthCalibrationWait = 0x100C8000;
// Counted from zero: this is the last entry but one, so the long pause falls between it and the
// final register write.
constexpr int kSynthCalibrationEntry = 21;

constexpr uint32_t kFrontEndPowerDown = 0x2C00035F;
constexpr uint32_t kFrontEndWake = 0x2CA803CA;
constexpr uint32_t kGainWord = 0x24000000;
constexpr uint32_t kFrontEndWord = 0x2C000000;
constexpr uint32_t kFrontEndEnables = 0x80;
constexpr uint32_t kChannelWord = 0x2A000000;
constexpr uint32_t kChannelSettleWait = 0x10000800;
constexpr uint32_t kTuningBlockEnd = 0x11008000;

// The power-up sequence up to the synthesizer block (words 0..105) and after
// it (221..226). Words 22..85 are the start-up IF filter in opcode order.
constexpr uint32_t kPowerUpHead[] = {
    0x2C683C8A, 0x2E00A000, 0x1000A000, 0x00000000, 0x00000000, 0x00000000, 0x2E00A000, 0x1000A000,
    0x00000000, 0x00000000, 0x00000000, 0x230D80A3, 0x230D80A2, 0x10000A00, 0x00000000, 0x00000000,
    0x00000000, 0x230001F4, 0x23060001, 0x1000A000, 0x00000000, 0x00000000};
constexpr int kPowerUpFilterWords = 64;
constexpr uint32_t kPowerUpFilterTapI16 = 0x500041F4;
constexpr uint32_t kPowerUpFilterTapQ16 = 0x70004000;
constexpr uint32_t kPowerUpMiddle[] = {
    0x2A000018, 0x107F0000, 0x00000000, 0x00000000, 0x00000000, 0x22000000, 0x103F0000,
    0x00000000, 0x00000000, 0x00000000, 0x22000001, 0x230D80A3, 0x230D80A2, 0x10000A00,
    0x00000000, 0x00000000, 0x00000000, 0x230001F4, 0x23060001, 0x00000000};
constexpr uint32_t kPowerUpTail[] = {0x26000000, 0x10000A00, 0x00000000, 0x00000000, 0x00000000, 0x3F000240};

// Each register takes five words: the write, a wait and three fillers. With 23 entries that is 115
// words, and the whole power-up adds up as 22 + 64 + 20 + 115 + 6 = 227.
constexpr int kSynthBlockWords = 5 * YQ70Config::kLMXConfigEntries;
static_assert(std::size(kPowerUpHead) + kPowerUpFilterWords + std::size(kPowerUpMiddle) + kSynthBlockWords +
                  std::size(kPowerUpTail) ==
              YQ70Config::kInitializeWords);

// Closes both lookup tables: as the limit of the top band and, negated, as the limit of the
// largest divider.
constexpr double kAbove = std::numeric_limits<double>::infinity();

// Front-end band, chosen by the RF frequency: the first row whose limit lies
// above it. Bands marked doubled take the synthesizer at twice the LO.
struct Band {
  int number;
  double rfBelow;  // Hz, exclusive
  bool loDoubled;
  // Shares the low byte of the front-end word with the attenuator code and the enable bit: codes
  // up to 30 fill bits 0 to 4, the path uses bits 5 and 6, and kFrontEndEnables is bit 7.
  uint32_t path;
  uint32_t bandValue;
  uint32_t rangeValue;
};

// Rows must stay in ascending order of rfBelow, because the first match wins. The band number is a
// label and not an index: 13 stands between 5 and 6.
constexpr Band kBands[] = {
    {0, 38.4e6, false, 64, 0x000300, 0xA80000},     {1, 61.44e6, true, 32, 0x00E200, 0xA80000},
    {2, 122.88e6, true, 32, 0x00D200, 0xA80000},    {3, 276.48e6, true, 32, 0x00BA00, 0xA80000},
    {4, 576e6, true, 32, 0x008A00, 0xA80000},       {5, 698.88e6, true, 32, 0x000800, 0xA80000},
    {13, 944.64e6, false, 0, 0x000C00, 0x680000},   {6, 975.36e6, false, 0, 0x003C00, 0x680000},
    {7, 1405.44e6, true, 32, 0x003800, 0xA80000},   {8, 1958.4e6, true, 32, 0x005000, 0xA80000},
    {9, 2.88e9, false, 0, 0x005400, 0x680000},      {10, 5.42976e9, false, 0, 0x006400, 0x680000},
    {11, 8.4096e9, false, 96, 0x000900, 0x3C0000},  {12, 11.6352e9, false, 96, 0x001100, 0x3C0000},
    {14, kAbove, false, 96, 0x3E1000, 0xA80000},
};

const Band& BandForRF(double rf) {
  for (const Band& band : kBands) {
    // The limit itself belongs to the next row: an RF of exactly 38.4 MHz takes band 1, not band
    // 0.
    if (rf < band.rfBelow) return band;
  }
  return kBands[std::size(kBands) - 1];  // rf NaN
}

// The LO leaves the synthesizer's second output on the microwave bands.
bool UsesOutputB(const Band& band) { return band.number == 11 || band.number == 12 || band.number == 14; }

// Channel divider for a synthesizer output of f Hz: the first whose limit f
// exceeds, so that f x divider lies within the VCO's range.
struct Divider {
  double above;  // Hz, exclusive
  int divider;
  uint32_t code;  // CHDIV field of register 0x4B
};

// Rows must stay in descending order of their limits. Dividers 1 and 2 share code 0, so
// GenerateVCOSettings tells them apart through other register words.
constexpr Divider kDividers[] = {
    {7.5e9, 1, 0},      {3.75e9, 2, 0},    {1.875e9, 4, 1},  {1.4375e9, 6, 2}, {942.5e6, 8, 3},
    {640e6, 12, 4},     {474e6, 16, 5},    {320e6, 24, 6},   {237e6, 32, 7},   {160e6, 48, 8},
    {118.5e6, 64, 9},   {80e6, 96, 11},    {59.25e6, 128, 12}, {40e6, 192, 13}, {-kAbove, 256, 14},
};

const Divider& DividerFor(double f) {
  for (const Divider& d : kDividers) {
    // The comparison is strict: exactly 7.5 GHz takes divider 2 and so a 15 GHz VCO, which CoreFor
    // then hands to the last core through its fallback.
    if (f > d.above) return d;
  }
  return kDividers[std::size(kDividers) - 1];
}

const Divider& DividerByValue(int divider) {
  for (const Divider& d : kDividers) {
    // An exact match is needed, and the initial outputDivider_ of 0 matches no row.
    if (d.divider == divider) return d;
  }
  ALWAYS_ASSERT(kConfigSource, false);  // GenerateVCOSettings before Configure
  return kDividers[0];
}

// VCO cores and the start values of their amplitude calibration, interpolated
// linearly over each core's range; the last core takes everything above.
struct VCOCore {
  double low, high;  // Hz
  uint32_t selectWord;
  int capAtLow, capAtHigh;
  int dacAtLow, dacAtHigh;
};

constexpr VCOCore kCores[] = {
    {7.5e9, 8.6e9, 0x2014C848, 164, 12, 299, 240},   {8.6e9, 9.8e9, 0x2014D048, 165, 16, 356, 247},
    {9.8e9, 10.8e9, 0x2014D848, 158, 19, 324, 224},  {10.8e9, 12.0e9, 0x2014E048, 140, 0, 383, 244},
    {12.0e9, 12.9e9, 0x2014E848, 183, 36, 205, 146}, {12.9e9, 13.9e9, 0x2014F048, 155, 6, 242, 163},
    {13.9e9, 15.0e9, 0x2014F848, 175, 19, 323, 244},
};

// Only the upper limits are tested, so a frequency below 7.5 GHz would take the first core and
// StartValue would extrapolate beyond its range.
const VCOCore& CoreFor(double vco) {
  for (const VCOCore& core : kCores) {
    if (vco < core.high) return core;
  }
  return kCores[std::size(kCores) - 1];
}

int StartValue(const VCOCore& core, double vco, int atLow, int atHigh) {
  return static_cast<int>(
      std::floor(atLow + 0.5 + (vco - core.low) * (atHigh - atLow) / (core.high - core.low)));
}

constexpr double kPhaseDetectorHz = 122.88e6;
constexpr double kFractionStepHz = 960000.0;  // phase detector / denominator 128

// The code sits one bit up because bit 0 is already set in the constant: code 130 gives
// 0x204E0105.
constexpr uint32_t kRegCapCtrlStart = 0x204E0001;  // + 2 x capacitor code
constexpr uint32_t kRegDacStart = 0x20110000;      // + DAC current code
constexpr uint32_t kRegOutBMuxVCO = 0x202E07FD;
constexpr uint32_t kRegOutBMuxDivider = 0x202E07FC;
constexpr uint32_t kRegOutPowerA = 0x202C32A3;
constexpr uint32_t kRegOutPowerB = 0x202C3263;
constexpr uint32_t kRegFraction = 0x202B0000;
constexpr uint32_t kRegN = 0x20240000;
constexpr uint32_t kSynthSettleWait = 0x10000100;
constexpr uint32_t kRegDivBy2Path = 0x201F03EC;
constexpr uint32_t kRegDivAbove2Path = 0x201F43EC;
constexpr uint32_t kRegChannelDivider = 0x204B0800;  // | code << 6
// Goes out last in GenerateVCOSettings, after the start values, divider and N are in place.
constexpr uint32_t kRegStartCalibration = 0x2000251C;

void Require(std::span<uint32_t> words, size_t n) { ALWAYS_ASSERT(kConfigSource, words.size() >= n); }

// Returns the position after the last word copied, so that calls can be chained.
template <size_t N>
uint32_t* Put(uint32_t* at, const uint32_t (&words)[N]) {
  for (uint32_t w : words) *at++ = w;
  return at;
}

}  // namespace

// The position of an entry matters beyond the write order: kSynthCalibrationEntry is an index into
// this list, so inserting or removing a row before it moves the long pause.
const uint32_t YQ70Config::LMXConfigTable[kLMXConfigEntries] = {
    0x002496, 0x002494, 0x4E016F, 0x4B08C0, 0x3C0000, 0x2E07FC, 0x2DC0F2, 0x2C32A3,
    0x2B0000, 0x2A0000, 0x270080, 0x260000, 0x250404, 0x24004B, 0x1F43EC, 0x11012C,
    0x0E1E70, 0x090604, 0x0740B2, 0x040D43, 0x010808, 0x002494, 0x00249C};

int YQ70Config::WriteSynthesizerBlock(std::span<uint32_t> words) const {
  Require(words, kSynthBlockWords);
  uint32_t* at = words.data();
  for (int i = 0; i < kLMXConfigEntries; ++i) {
    *at++ = kSynthWrite | LMXConfigTable[i];
    *at++ = i == kSynthCalibrationEntry ? kSynthCalibrationWait : kSynthWriteWait;
    *at++ = kFiller;
    *at++ = kFiller;
    *at++ = kFiller;
  }
  return kSynthBlockWords;
}

int YQ70Config::PowerDown(std::span<uint32_t> words) const {
  Require(words, kPowerDownWords);
  words[0] = kFrontEndPowerDown;
  return kPowerDownWords;
}

int YQ70Config::Initialize(std::span<uint32_t> words) const {
  Require(words, kInitializeWords);
  uint32_t* at = Put(words.data(), kPowerUpHead);
  uint32_t* filter = at;
  // The top byte runs from 0x40 to 0x7F, one opcode per filter word, with a zero value.
  for (int k = 0; k < kPowerUpFilterWords; ++k) filter[k] = static_cast<uint32_t>(0x40 + k) << 24;
  // Entries 16 and 48 are replaced by words with the same top bytes, 0x50 and 0x70, so the opcode
  // order is kept.
  filter[16] = kPowerUpFilterTapI16;
  filter[48] = kPowerUpFilterTapQ16;
  at = Put(filter + kPowerUpFilterWords, kPowerUpMiddle);
  // The subspan starts at the current position, so the inner check covers the room that is really
  // left.
  at += WriteSynthesizerBlock(words.subspan(static_cast<size_t>(at - words.data())));
  Put(at, kPowerUpTail);
  return kInitializeWords;
}

int YQ70Config::ReInitialize(std::span<uint32_t> words) const {
  Require(words, kReInitializeWords);
  words[0] = kFrontEndWake;
  return 1 + InitializeVCO(words.subspan(1));
}

int YQ70Config::InitializeVCO(std::span<uint32_t> words) const {
  Require(words, kInitializeVCOWords);
  words[0] = kFiller;
  return 1 + WriteSynthesizerBlock(words.subspan(1));
}

int YQ70Config::BandNumber(double rf) { return BandForRF(rf).number; }

// Example: an RF of 1 GHz selects band 7, which doubles the LO. An LO of 1032.96 MHz then needs
// 2065.92 MHz from the synthesizer, divider 4 and a VCO at 8263.68 MHz.
int YQ70Config::Configure(std::span<uint32_t> words, double lo, double rf, int gain, int attenCode,
                          int channel) {
  Require(words, kMaxConfigureWords);
  const Band& band = BandForRF(rf);
  const double synthOut = band.loDoubled ? 2.0 * lo : lo;
  const Divider& divider = DividerFor(synthOut);
  // Both members must be set before GenerateVCOSettings is called below, which takes its frequency
  // and divider from them.
  outputDivider_ = divider.divider;
  vcoFrequency_ = synthOut * divider.divider;

  // The gain is added without a mask, so a value above 255 would spill into the higher bits of the
  // word.
  words[0] = kGainWord + static_cast<uint32_t>(gain);
  words[1] = kFrontEndWord +
             (band.path | static_cast<uint32_t>(attenCode) | band.bandValue | band.rangeValue | kFrontEndEnables);
  const int synthWords = GenerateVCOSettings(words.subspan(2), UsesOutputB(band));
  // The synthesizer part is 13 or 14 words long, so the tail has no fixed place; the two words
  // before it and the nine after it make the 11 added to the return value.
  uint32_t* at = words.data() + 2 + synthWords;
  const uint32_t tail[] = {kChannelWord + static_cast<uint32_t>(channel),
                           kChannelSettleWait,
                           kFiller,
                           kFiller,
                           kFiller,
                           kTuningBlockEnd,
                           kFiller,
                           kFiller,
                           kFiller};
  Put(at, tail);
  return synthWords + 11;
}

int YQ70Config::GenerateVCOSettings(std::span<uint32_t> words, bool outputB) const {
  const int count = outputB ? kMaxVCOSettingsWords : kMaxVCOSettingsWords - 1;
  Require(words, static_cast<size_t>(count));
  const double f = vcoFrequency_;
  const int d = outputDivider_;
  const VCOCore& core = CoreFor(f);
  const int cap = StartValue(core, f, core.capAtLow, core.capAtHigh);
  const int dac = StartValue(core, f, core.dacAtLow, core.dacAtHigh);
  // Splits the VCO frequency into whole phase-detector steps and 960 kHz fractions: 8263.68 MHz
  // gives n = 67 with 30.72 MHz left over, a fraction of 32.
  const double n = std::floor(f / kPhaseDetectorHz);
  const auto fraction = static_cast<uint32_t>(std::floor((f - n * kPhaseDetectorHz) / kFractionStepHz + 0.5));

  uint32_t* at = words.data();
  *at++ = kRegCapCtrlStart + 2 * static_cast<uint32_t>(cap);
  *at++ = core.selectWord;
  *at++ = kRegDacStart + static_cast<uint32_t>(dac);
  // The one word that makes the second-output sequence longer; count above must agree with it.
  if (outputB) *at++ = d == 1 ? kRegOutBMuxVCO : kRegOutBMuxDivider;
  *at++ = outputB ? kRegOutPowerB : kRegOutPowerA;
  *at++ = kRegFraction | fraction;
  *at++ = kRegN | static_cast<uint32_t>(n);
  *at++ = kSynthSettleWait;
  *at++ = kFiller;
  *at++ = kFiller;
  *at++ = kFiller;
  *at++ = d == 2 ? kRegDivBy2Path : kRegDivAbove2Path;
  *at++ = kRegChannelDivider | DividerByValue(d).code << 6;
  *at++ = kRegStartCalibration;
  return count;
}

}  // namespace yq
