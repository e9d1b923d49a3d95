/*
 * Packs LO frequency, RF frequency, gain and the input fields into four consecutive RF control
 * registers from 0x150. The LO picks the band and multiplier first, and most later fields depend
 * on that choice; small lookup functions supply the filter codes. The inputs must be set before
 * Configure, which leaves band, IF path and LO multiplier behind for the caller.
 */
#include <algorithm>
#include <cmath>

#include "zr/core/frontend/lorf_words.h"
#include "zr/core/frontend/zr80_frontend.h"

namespace zr {

namespace {

// Preselector switch code of manual filters 0..10 in the low band.
constexpr uint32_t kManualFilterCode[11] = {24, 16, 48, 32, 0, 40, 8, 1, 6, 2, 4};

// Each group of codes has its own three bits: band 0 uses bits 3-5, the low IF path bits 0-2 and
// the rest bits 6-8. Configure later scatters these bits over two words.
uint32_t AutoFilterCode(uint32_t band, bool preselector, bool lowIF, double rf) {
  if (band == 0) {
    if (!preselector) return 56;
    return rf < 20.3e6 ? 24 : rf < 29.6e6 ? 16 : rf < 43.5e6 ? 32 : rf < 64e6 ? 0 : rf < 93e6 ? 40 : 8;
  }
  if (lowIF) {
    if (!preselector) return 3;
    return rf < 200e6 ? 1 : rf < 290e6 ? 6 : rf < 440e6 ? 2 : 4;
  }
  return rf < 950e6    ? 448
         : rf < 1.37e9 ? 192
         : rf < 1.85e9 ? 320
         : rf < 2.39e9 ? 128
         : rf < 3.26e9 ? 256
         : rf < 4.46e9 ? 64
                       : 384;
}

uint32_t IFFilterCode(double v) {
  if (v < 195e6) return 206;
  if (v < 275e6) return 174;
  if (v < 430e6) return 94;
  if (v < 650e6) return 62;
  if (v > 4.46e9) return 4;
  if (v > 3.26e9) return 8;
  if (v > 2.39e9) return 2;
  if (v > 1.85e9) return 10;
  if (v > 1.45e9) return 0;
  if (v > 950e6) return 12;
  // Reached for 650 to 950 MHz inclusive, the gap between the rising and the falling tests.
  return 6;
}

uint32_t LOFilterCode(double lo) {
  return lo < 725e6 ? 15 : lo < 1.15e9 ? 75 : lo < 1.8e9 ? 135 : lo < 2.4e9 ? 195 : lo < 3.4e9 ? 18 : lo < 4.4e9 ? 33 : 48;
}

}  // namespace

int ZR80ConfigRF::Configure(uint32_t* out, double lo, double rf, uint8_t gain) {
  // Band 0 is baseband, 1 the low band direct, 2 and 3 the multiplied bands.
  double multiplier = 1.0;
  if (lo > 11.0e9) {
    band = 3;
    multiplier = lo > 12.4e9 ? 4.0 : 2.0;
  } else if (lo > 6.2e9) {
    band = 2;
    multiplier = 2.0;
  } else {
    band = rf > 150e6 ? 1 : 0;
  }
  const bool lowBand = band <= 1;

  // Manual filter 10 forces the low IF path at any RF frequency and makes the IF filter lookup use
  // 630 MHz, which gives code 62.
  const bool p = preselector && filter == 10;
  const bool lowIF = rf < 650e6 || p;
  bool s19, s17;
  if (mode == 1) {
    // A sweep sets these switches from its whole step range instead of this one frequency; steps
    // 10..20 turn both on.
    s19 = lastStep < 156;
    s17 = firstStep < 160 && lastStep > 15;
  } else {
    s19 = lowBand;
    s17 = band == 1 && !lowIF;
  }

  uint32_t a = 0, b = 0, c = 0, wBit = 0, h = 1, e = 0, q = 0;
  switch (band) {
    case 0:
      q = 1;
      break;
    case 1:
      h = lo >= 3.1e9;
      e = lo < 3.1e9;
      q = lowIF;
      break;
    case 2:
      a = lo < 10e9;
      b = lo < 7.8e9;
      c = 1;
      wBit = 0x1000;
      q = 2;
      break;
    default:
      a = lo < 20e9;
      b = lo < 15.6e9;
      c = lo > 12.4e9;
      q = lo > 12.4e9 ? 2 : 3;
      break;
  }

  const uint32_t k = LOFilterCode(lo);
  const uint32_t k1 = k >> 4;
  // Bit 3 of the filter code moves to bit 0 and the low three bits move up one: code 75 splits
  // into k1 = 4 and k2 = 7.
  const uint32_t k2 = ((k >> 3) & 1) | ((k & 7) << 1);
  const auto att = static_cast<uint32_t>(std::clamp(atten, 0, 30));
  // Outside band 0 the code counts down in twos, so 10 dB gives 43. The clamp to 30 keeps it at 3
  // or more and keeps the subtraction in word1 from wrapping.
  const uint32_t attCode = band == 0 ? att : 63 - 2 * att;
  uint32_t gainCode = gain;
  // In the multiplied bands the first 7 gain units go into the low byte of word4 and only the
  // excess goes here: gain 10 gives code 3.
  if (band >= 2) gainCode = gain > 7 ? gain - 7u : 0u;
  if (band == 0) gainCode = gain + 7u;

  uint32_t f = 7;
  if (lowBand) {
    if (filter >= 0) {
      f = filter < 11 ? kManualFilterCode[filter] : 0;
    } else {
      f = AutoFilterCode(band, preselector, lowIF, rf);
    }
  }

  const bool doubleLO = band == 1 && lowIF;
  const uint32_t m = lo > 11e9 ? (rf > 14e9 ? 3 : 2) : (rf > 8.2e9 ? 1 : 0);
  const double synthHz = lo / multiplier;
  // One code per full 300 MHz above 4.5 GHz, capped at 15; 5.2 GHz gives 12.
  const uint32_t rangeCode =
      synthHz <= 4.5e9 ? 10 : 10 + static_cast<uint32_t>(std::min(std::trunc((synthHz - 4.5e9) / 3e8), 5.0));
  const uint32_t ifCode = IFFilterCode(p ? 630e6 : rf);

  // Synthesizer output divider: the lower the output, the larger the divider;
  // the two slowest settings need a settle wait.
  double s = synthHz;
  // The synthesizer side runs at twice the LO here, so the multiplier halves. With LO and RF at
  // 500 MHz, s is 1 GHz, the divider is 4 and loMultiplier ends at 0.125, a 4 GHz synthesizer.
  if (doubleLO) {
    s *= 2.0;
    multiplier /= 2.0;
  }
  uint32_t u, z;
  bool extraWait = false;
  if (s < 387.5e6) {
    u = 0, z = 30, multiplier /= 6.0, extraWait = true;
  } else if (s < 775e6) {
    u = 0, z = 28, multiplier /= 8.0, extraWait = true;
  } else if (s < 1.55e9) {
    u = 4, z = 26, multiplier /= 4.0;
  } else if (s < 3.1e9) {
    u = 6, z = 25, multiplier /= 2.0;
  } else {
    u = 7, z = 25;
  }
  loMultiplier = multiplier;
  ifPath = lo < 62.5e6 ? 0 : lo < 128e6 ? 1 : (lo < 650e6 || p) ? 2 : 0;

  uint32_t y = 0x55;
  if (!lowBand) {
    const int g = std::min<int>(gain, 7);
    y = 0x51;
    if (g & 1) y ^= 0x20;
    if (g & 2) y ^= 0x18;
    if (g >= 4) y ^= 0xC0;
    y = ~y & 0xFF;
  }

  const uint32_t word1 = (h ? 0x4200u : 0x4000u) | (band >= 2 ? 0x1F0000u - (att << 16) : 0u) | z;
  const uint32_t word2 = (lowIF ? 0x40000000u : 0x80000000u) | gainCode << 24 | (band ^ 3) << 21 |
                         k1 << 17 | (f >> 6) << 13 | (lowIF ? 0x800u : 0x400u) |
                         (band == 1 ? 0x100u : 0x200u) | attCode << 2 | ((f >> 4) & 3) | wBit;
  uint32_t word3 = q << 30 | m << 28 | k2 << 24 | (s19 ? 0x80000u : 0u) | (doubleLO ? 0x40000u : 0u) |
                   (s17 ? 0x20000u : 0u) | (band == 0 ? 0x10000u : 0u) | (a ? 0x8000u : 0u) |
                   (b ? 0x4000u : 0u) | (band >= 2 ? 0x3000u : 0x2000u) | (f & 15) << 8 | ifCode;
  uint32_t word4;
  if (usesHMC862) {
    // The divider code is split: its bit 0 goes here, where every IF filter code leaves a zero,
    // and its upper two bits go to bits 21-22 of word4.
    word3 |= u & 1;
    word4 = ((u << 20) & 0x600000u) | c << 23 | (lo <= 12.4e9 ? 0x50000u : 0u);
  } else {
    word4 = e << 22 | c << 23 | h << 21 | (lo > 12.4e9 ? 0x50000u : rangeCode << 16);
  }
  const bool keepBit20Clear = (rf > 14e9 && lo > 11e9) || (rf > 8.2e9 && band == 2);
  if ((m & 1) == 0 && !keepBit20Clear) word4 |= 1u << 20;
  word4 |= y;

  FrontEndWordWriter w(out);
  w.Reg(0x150, {word1, word2, word3, word4});
  w.Nop();
  if (extraWait) w.Wait(0xC80);
  return w.Count();
}

}  // namespace zr
