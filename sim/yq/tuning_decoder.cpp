/*
 * Works out what frequency a stream of 32-bit command words tunes the front end to. Apply only
 * stores the latest value of each setting, and Decode then derives band, oscillator, divider and
 * channel from the stored state, so words may come in any order and later ones win. A negative
 * stored value marks a setting not yet written. Decode stops at the first setting it cannot use,
 * leaving an error text, and sets ok only at its very end.
 */
#include "sim/yq/tuning_decoder.h"

#include <cstdio>
#include <iterator>
#include <limits>

namespace sim::yq {
namespace {

constexpr uint32_t kOpSynth = 0x20;
constexpr uint32_t kOpGain = 0x24;
constexpr uint32_t kOpChannel = 0x2A;
constexpr uint32_t kOpFrontEnd = 0x2C;

constexpr int kRegDacStart = 0x11;
constexpr int kRegCoreSelect = 0x14;
constexpr int kRegDivPath = 0x1F;
constexpr int kRegN = 0x24;
constexpr int kRegDenominator = 0x27;
constexpr int kRegNumerator = 0x2B;
constexpr int kRegChannelDivider = 0x4B;
constexpr int kRegCapStart = 0x4E;
constexpr int32_t kDivPathOff = 0x43EC;

constexpr double kPhaseDetectorHz = 122.88e6;
// Stands in when the denominator register is unwritten or zero, which also keeps the division in
// Decode defined.
constexpr double kDefaultDenominator = 128.0;
constexpr double kChannelHz = 960000.0;
constexpr double kDirectSampleRate = 122.88e6;

struct BandSignature {
  int band;
  uint32_t bits;  // path | band | range | enables: the front-end operand above bit 4
  bool halvesSynth;
  double low, high;  // RF range, Hz
};

// Decode matches the bits exactly, so they must stay unique, while the row order is free. Band 1
// is 0xA8E2A0; an operand of 0xA8E2A5 is band 1 with attenuation code 5. Each range starts where
// the row before ends.
constexpr BandSignature kBands[] = {
    {0, 64 | 0x000300 | 0xA80000 | 0x80, false, 0.0, 38.4e6},
    {1, 32 | 0x00E200 | 0xA80000 | 0x80, true, 38.4e6, 61.44e6},
    {2, 32 | 0x00D200 | 0xA80000 | 0x80, true, 61.44e6, 122.88e6},
    {3, 32 | 0x00BA00 | 0xA80000 | 0x80, true, 122.88e6, 276.48e6},
    {4, 32 | 0x008A00 | 0xA80000 | 0x80, true, 276.48e6, 576e6},
    {5, 32 | 0x000800 | 0xA80000 | 0x80, true, 576e6, 698.88e6},
    {13, 0 | 0x000C00 | 0x680000 | 0x80, false, 698.88e6, 944.64e6},
    {6, 0 | 0x003C00 | 0x680000 | 0x80, false, 944.64e6, 975.36e6},
    {7, 32 | 0x003800 | 0xA80000 | 0x80, true, 975.36e6, 1405.44e6},
    {8, 32 | 0x005000 | 0xA80000 | 0x80, true, 1405.44e6, 1958.4e6},
    {9, 0 | 0x005400 | 0x680000 | 0x80, false, 1958.4e6, 2.88e9},
    {10, 0 | 0x006400 | 0x680000 | 0x80, false, 2.88e9, 5.42976e9},
    {11, 96 | 0x000900 | 0x3C0000 | 0x80, false, 5.42976e9, 8.4096e9},
    {12, 96 | 0x001100 | 0x3C0000 | 0x80, false, 8.4096e9, 11.6352e9},
    {14, 96 | 0x3E1000 | 0xA80000 | 0x80, false, 11.6352e9, std::numeric_limits<double>::infinity()},
};

// Channel divider by code (0: none defined); code 0 is decided by the
// divider-by-two path.
constexpr int kDividerByCode[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 0, 96, 128, 192, 256};

struct CoreRange {
  double low, high;
};
constexpr CoreRange kCores[] = {{7.5e9, 8.6e9},   {8.6e9, 9.8e9},   {9.8e9, 10.8e9}, {10.8e9, 12.0e9},
                                {12.0e9, 12.9e9}, {12.9e9, 13.9e9}, {13.9e9, 15.0e9}};

std::string Hex(const char* what, uint32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%06X", what, value);
  return text;
}

}  // namespace

void FrontEndState::Apply(uint32_t word) {
  const uint32_t opcode = word >> 24;
  const uint32_t operand = word & 0xFFFFFF;
  switch (opcode) {
    case kOpSynth:
      // The register number is in bits 16 to 22 and its value in the low 16 bits: 0x20240050 sets
      // register 0x24 to 80. The mask keeps the index within 0 to 127.
      synth_[(operand >> 16) & 0x7F] = static_cast<int32_t>(operand & 0xFFFF);
      break;
    case kOpGain:
      gain_ = operand;
      break;
    case kOpChannel:
      channel_ = operand;
      break;
    case kOpFrontEnd:
      frontEnd_ = operand;
      break;
    default:
      break;
  }
}

DecodedTuning FrontEndState::Decode() const {
  DecodedTuning t;
  t.gain = static_cast<int>(gain_);
  if (frontEnd_ < 0) {
    t.error = "no front-end word";
    return t;
  }
  const auto frontEnd = static_cast<uint32_t>(frontEnd_);
  const BandSignature* band = nullptr;
  for (const BandSignature& b : kBands) {
    if ((frontEnd & ~0x1Fu) == b.bits) band = &b;
  }
  if (band == nullptr) {
    t.error = Hex("front-end word selects no band:", frontEnd);
    return t;
  }
  t.band = band->band;
  t.bandLowHz = band->low;
  t.bandHighHz = band->high;
  t.loDoubled = band->halvesSynth;
  t.attenCode = static_cast<int>(frontEnd & 0x1F);

  // Checks the registers read below before any arithmetic uses them; the denominator is left out
  // because it has a default.
  for (int reg :
       {kRegN, kRegNumerator, kRegChannelDivider, kRegDivPath, kRegCoreSelect, kRegCapStart, kRegDacStart}) {
    if (synth_[reg] < 0) {
      t.error = Hex("synthesizer register never written:", static_cast<uint32_t>(reg));
      return t;
    }
  }
  if (channel_ < 0) {
    t.error = "no channel word";
    return t;
  }

  // The code is in bits 6 to 10: a register value of 0x0080 gives code 2, a divider of 6. Code 10
  // and codes above 14 are rejected.
  const int code = (synth_[kRegChannelDivider] >> 6) & 0x1F;
  if (code >= static_cast<int>(std::size(kDividerByCode)) || kDividerByCode[code] == 0) {
    t.error = Hex("channel divider code out of range:", static_cast<uint32_t>(code));
    return t;
  }
  t.divider = code == 0 && synth_[kRegDivPath] == kDivPathOff ? 1 : kDividerByCode[code];
  const double denominator = synth_[kRegDenominator] > 0 ? synth_[kRegDenominator] : kDefaultDenominator;
  // With N 80, numerator 64 and denominator 128 this is 122.88 MHz x 80.5 = 9891.84 MHz.
  t.vcoHz = kPhaseDetectorHz * (synth_[kRegN] + synth_[kRegNumerator] / denominator);
  const double synthOut = t.vcoHz / t.divider;
  t.loHz = band->halvesSynth ? synthOut / 2.0 : synthOut;

  t.vcoCore = (synth_[kRegCoreSelect] >> 11) & 7;
  t.capCode = (synth_[kRegCapStart] >> 1) & 0xFF;
  t.dacCode = synth_[kRegDacStart] & 0x1FF;
  // Core 0 has no row and skips the check. The outer cores are open-ended, so 7.4 GHz passes on
  // core 1; upper limits are exclusive, so 8.6 GHz belongs to core 2.
  if (t.vcoCore >= 1) {
    const CoreRange& core = kCores[t.vcoCore - 1];
    const bool lastCore = t.vcoCore == static_cast<int>(std::size(kCores));
    const bool firstCore = t.vcoCore == 1;
    t.vcoInCoreRange = (firstCore || t.vcoHz >= core.low) && (lastCore || t.vcoHz < core.high);
  }

  t.channel = static_cast<int>(channel_);
  const double intermediate = t.channel * kChannelHz;
  if (band->band != 0) {
    t.tunedHz = t.loHz - intermediate;
  } else {
    // Channel 100 is 96 MHz, so 26.88 MHz comes out upright; channel 20 is 19.2 MHz and mirrored;
    // channel 60 fits neither way. Both cannot fit at once, as the two frequencies add up to
    // 122.88 MHz and the band ends at 38.4 MHz.
    const double upright = kDirectSampleRate - intermediate;
    if (upright >= band->low && upright < band->high) {
      t.tunedHz = upright;
    } else if (intermediate >= band->low && intermediate < band->high) {
      t.tunedHz = intermediate;
      t.mirrored = true;
    } else {
      t.error = Hex("direct-path channel outside the band:", static_cast<uint32_t>(t.channel));
      return t;
    }
  }
  t.ok = true;
  return t;
}

// Starts from an empty state on each call, so the words must hold every setting Decode requires.
DecodedTuning DecodeTuning(std::span<const uint32_t> words) {
  FrontEndState state;
  state.Apply(words);
  return state.Decode();
}

}  // namespace sim::yq
