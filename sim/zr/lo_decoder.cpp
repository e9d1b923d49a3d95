#include "sim/zr/lo_decoder.h"

#include <cmath>
#include <map>
#include <vector>

namespace sim::zr {
namespace {

// The plans tune the LO on a 7.8125 MHz grid: the 39.0625 MHz LO steps, and
// the steps moved by a calibration LO offset of whole 7.8125 MHz units.
constexpr double kGridHz = 7.8125e6;
constexpr double kDDSWordPerMHz = 281474976710.656;  // 48-bit word, 1 GHz DDS clock

struct RegisterWrite {
  uint32_t address;
  std::vector<uint32_t> values;
};

// The register writes of a word stream (opcode 0x04: count in bits 23-16,
// first register in 15-0); waits and NOPs are skipped.
std::vector<RegisterWrite> Writes(std::span<const uint32_t> words) {
  std::vector<RegisterWrite> writes;
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] >> 24) != 0x04) continue;
    const size_t count = (words[i] >> 16) & 0xFF;
    RegisterWrite write{words[i] & 0xFFFF, {}};
    for (size_t k = 0; k < count && i + 1 < words.size(); ++k) write.values.push_back(words[++i]);
    writes.push_back(std::move(write));
  }
  return writes;
}

// Last value written to each register.
std::map<uint32_t, uint32_t> Registers(const std::vector<RegisterWrite>& writes) {
  std::map<uint32_t, uint32_t> registers;
  for (const RegisterWrite& write : writes) {
    for (size_t k = 0; k < write.values.size(); ++k) registers[write.address + k] = write.values[k];
  }
  return registers;
}

bool Has(const std::map<uint32_t, uint32_t>& r, std::initializer_list<uint32_t> addresses) {
  for (uint32_t a : addresses) {
    if (!r.count(a)) return false;
  }
  return true;
}

double DDSMHz(const std::map<uint32_t, uint32_t>& r) {
  const uint64_t upper = ((r.at(0x100) & 0xFFFF) << 8) | ((r.at(0x101) >> 8) & 0xFF);
  const uint64_t lower = ((r.at(0x101) & 0xFF) << 16) | (r.at(0x102) & 0xFFFF);
  return static_cast<double>((upper << 24) | lower) / kDDSWordPerMHz;
}

DecodedLO Fail(DecodedLO d, const char* why) {
  d.ok = false;
  d.error = why;
  return d;
}

DecodedLO Finish(DecodedLO d, double loHz) {
  d.loHz = loHz;
  d.gridLoHz = std::round(loHz / kGridHz) * kGridHz;
  d.ok = true;
  return d;
}

// The offset loop's divider choice for a synthesizer frequency: N with the
// smallest offset of 90..250 MHz above 1000 MHz, else below.
bool LoopChooses(double f, int n, bool below) {
  for (int side : {1, -1}) {
    int best = 0;
    double bestOffset = 0.0;
    for (int k = 3; k <= 6; ++k) {
      const double d = side * (f / k - 1000.0);
      if (d >= 89.99 && d <= 250.01 && (best == 0 || d < bestOffset)) best = k, bestOffset = d;
    }
    if (best != 0) return best == n && below == (side < 0);
  }
  return false;
}

// Lowest LO (Hz) of the range each LO filter code serves.
bool LOFilterAdmits(uint32_t code, double lo) {
  struct Range {
    uint32_t code;
    double low, high;
  };
  static constexpr Range kRanges[] = {{15, 0, 725e6},     {75, 725e6, 1.15e9},  {135, 1.15e9, 1.8e9},
                                      {195, 1.8e9, 2.4e9}, {18, 2.4e9, 3.4e9},   {33, 3.4e9, 4.4e9},
                                      {48, 4.4e9, 1e12}};
  for (const Range& r : kRanges) {
    if (r.code == code) return lo >= r.low - 1e3 && lo < r.high + 1e3;
  }
  return false;
}

// The LO range a ZR80 band covers, narrowed by its filter switches (word 3
// bits 15 and 14: LO below 10 / 7.8 GHz in band 2, below 20 / 15.6 GHz in
// band 3).
bool BandAdmits(int band, uint32_t w3, double lo) {
  const bool a = (w3 & 0x8000) != 0, b = (w3 & 0x4000) != 0;
  switch (band) {
    case 1: return lo <= 6.2e9;
    case 2: return lo > 6.2e9 && lo <= 11e9 && a == (lo < 10e9) && b == (lo < 7.8e9);
    case 3: return lo > 11e9 && a == (lo < 20e9) && b == (lo < 15.6e9);
    default: return false;
  }
}

}  // namespace

DecodedLO DecodeZR80LO(std::span<const uint32_t> words) {
  DecodedLO d;
  const auto writes = Writes(words);
  const auto r = Registers(writes);
  if (!Has(r, {0x150, 0x151, 0x152, 0x153})) return Fail(d, "no RF words");
  const uint32_t w1 = r.at(0x150), w2 = r.at(0x151), w3 = r.at(0x152);
  d.band = static_cast<int>(((w2 >> 21) & 3) ^ 3);
  d.baseband = d.band == 0;

  // Synthesizer: offset loop divider N, reference divider, DDS, polarity.
  if (!Has(r, {0x131, 0x141, 0x100, 0x101, 0x102})) {
    return d.baseband ? Fail(d, "baseband without parked synthesizer") : Fail(d, "no LO words");
  }
  const int n = static_cast<int>(r.at(0x131)) - 0x1018;
  int refDivider = 0, polarity = -1;
  for (const RegisterWrite& write : writes) {
    if (write.address != 0x120) continue;
    if (write.values.size() == 2 && (write.values[0] & 0x100000)) refDivider = (write.values[0] & 0xFFFFF) / 4;
    if (write.values.size() == 1 && (write.values[0] & 0x7F7F) == 0x4022) polarity = (write.values[0] >> 7) & 1;
  }
  if (n < 3 || n > 6 || refDivider == 0 || polarity < 0) return Fail(d, "incomplete LO words");
  const double dds = DDSMHz(r);
  // The synthesizer's output divider: its VCO runs at twice the output below
  // 3300 MHz.
  const bool halvedOutput = (r.at(0x141) & 0x200000) != 0;

  // The reference PLL compares the loop offset with the DDS through one of two
  // prescalers; the polarity bit says on which side of the reference the
  // VCO/N lies relative to the DDS. Keep every reading the loop could lock on.
  const double kLow = refDivider == 4 ? 0.8 : 0.75;
  const double kHigh = refDivider == 4 ? 4.0 / 3.0 : 1.5;
  const double threshold = refDivider == 4 ? 150.0 : 125.0;
  std::vector<double> synth;
  for (double k : {kLow, kHigh}) {
    const double offset = dds / k;
    if ((k < 1.0) != (offset > threshold)) continue;
    const bool below = (dds > offset) == (polarity == 1);
    const double f = n * (1000.0 + (below ? -offset : offset));
    if (f < 3100.0 || f > 6200.0 || (f < 3300.0 - 1e-6) != halvedOutput || !LoopChooses(f, n, below)) continue;
    synth.push_back(f);
  }
  if (synth.empty()) return Fail(d, "no synthesizer frequency fits the LO words");
  if (d.baseband) {
    if (synth.size() != 1) return Fail(d, "synthesizer frequency ambiguous");
    d.synthMHz = synth[0];
    return Finish(d, 0.0);
  }

  // Front-end LO from the synthesizer: multiplier stages in bands 2 and 3,
  // output divider (and the double-LO path) in band 1.
  const uint32_t z = w1 & 0x1F;
  const bool doubleLO = (w3 & 0x40000) != 0;
  const bool highLO = (w1 & 0x200) != 0;  // LO at or above 3.1 GHz
  const uint32_t k1 = (w2 >> 17) & 0xF, k2 = (w3 >> 24) & 0xF;
  const uint32_t filterCode = (k1 << 4) | ((k2 & 1) << 3) | (k2 >> 1);
  std::vector<double> ratios;  // LO / synthesizer output
  if (d.band == 2) ratios = {2.0};
  if (d.band == 3) ratios = {(w3 >> 30) == 2 ? 4.0 : 2.0};
  if (d.band == 1) {
    const double base = doubleLO ? 0.5 : 1.0;
    if (z == 30) ratios = {base / 6};
    if (z == 28) ratios = {base / 8};
    if (z == 26) ratios = {base / 4};
    if (z == 25) ratios = {base / 2, base};
  }
  // The tuning words pin the LO down to a few readings; the plans tune on the
  // 7.8125 MHz LO grid, which leaves one.
  int matches = 0;
  for (double f : synth) {
    for (double ratio : ratios) {
      const double lo = f * 1e6 * ratio;
      if (!LOFilterAdmits(filterCode, lo) || !BandAdmits(d.band, w3, lo)) continue;
      if (d.band == 1 && (lo >= 3.1e9 - 1e3) != highLO) continue;
      if (std::fabs(lo - std::round(lo / kGridHz) * kGridHz) > 1e3) continue;
      d.synthMHz = f;
      d.loHz = lo;
      ++matches;
    }
  }
  if (matches != 1) return Fail(d, matches ? "LO ambiguous" : "no LO on the tuning grid fits");
  return Finish(d, d.loHz);
}

DecodedLO DecodeZR90LO(std::span<const uint32_t> words) {
  DecodedLO d;
  const auto writes = Writes(words);
  const auto r = Registers(writes);
  if (!Has(r, {0x170, 0x171})) return Fail(d, "no RF switch words");
  const uint32_t w1 = r.at(0x170), w2 = r.at(0x171);
  const uint32_t path = (w1 >> 22) & 3;
  const uint32_t loSelect = w2 & 0xFE;
  if (path == 3) {
    d.band = 0;
  } else if (path == 0) {
    d.band = 3;
  } else if (path == 1) {
    d.band = 4;
  } else if (w2 & 0x40000) {
    d.band = 1;
  } else if (loSelect >= 128) {
    d.band = (w2 & 0x20000) ? 6 : 5;
  } else {
    d.band = 2;
  }
  d.baseband = d.band == 0;

  // ADF4372 settings arrive as (register << 8) + value through 0x120..0x126.
  int outCode = -1, feedback = -1, mixerDifference = -1;
  for (const RegisterWrite& write : writes) {
    if (write.address < 0x120 || write.address > 0x126) continue;
    for (uint32_t v : write.values) {
      const uint32_t adfRegister = v >> 8, value = v & 0xFF;
      if (adfRegister == 0x24) outCode = static_cast<int>((value - 0x70) >> 4);
      if (adfRegister == 0x1E) mixerDifference = (value & 8) == 0;
      if (adfRegister == 0x10) feedback = static_cast<int>(value);
    }
  }
  if (!Has(r, {0x111, 0x100, 0x101, 0x102}) || outCode < 1 || feedback <= 0 || mixerDifference < 0) {
    return Fail(d, "incomplete LO words");
  }
  const int loopDivider = static_cast<int>(r.at(0x111) & 0xFF) - 24;
  const bool highBand = (w2 & 1) != 0;
  const bool aboveReference = (w2 & 0x8000) == 0;
  const double offset = DDSMHz(r);

  // Translation loop: VCO/2 (or /4) divided by the loop divider, mixed with
  // the same divided by N', lands offset MHz from the 1000 MHz reference.
  const double mixed = aboveReference ? 1000.0 + offset : 1000.0 - offset;
  const double nLoop = feedback >> (highBand ? 1 : 0);
  const double h = mixed / (1.0 / loopDivider + (mixerDifference ? -1.0 : 1.0) / nLoop);
  d.synthMHz = h * (highBand ? 4.0 : 2.0);
  if (d.baseband) return Finish(d, 0.0);

  // Synthesizer output: VCO / 8, / 4, / 2, or the VCO itself where the LO
  // select path says the output lies above 8 GHz.
  const uint32_t selectBase = loSelect - (d.band >= 5 ? 128 : 0);
  double s = d.synthMHz * 1e6;
  if (outCode == 3) s /= 8;
  if (outCode == 2) s /= 4;
  if (outCode == 1 && !(d.band >= 3 && selectBase != 124)) s /= 2;

  switch (d.band) {
    case 6: return Finish(d, 4 * s + 3e9);
    case 5: return Finish(d, 4 * s);
    case 4: return Finish(d, 2 * s);
    case 1: {
      const uint32_t code = r.count(0x141) ? (r.at(0x141) & 0xFF) : 0;
      const int loDivider = code == 17 ? 1 : code == 10 ? 2 : code == 12 ? 4 : code == 14 ? 6 : 0;
      if (loDivider == 0) return Fail(d, "band 1 without second-LO divider");
      return Finish(d, s / loDivider / 2);
    }
    default: return Finish(d, s);
  }
}

}  // namespace sim::zr
