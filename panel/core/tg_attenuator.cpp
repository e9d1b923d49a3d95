// The tracking generator's attenuator choice from its calibration file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "panel/core/vt_corrections.h"

namespace panel {

namespace {

constexpr int kTGFileBytes = 3252;
// The five tables stand end to end, 222 entries of 2 bytes or 444 bytes each; the last one ends at
// 2808 + 444 = 3252, the size of the file.
constexpr int kStepTables[5] = {1032, 1476, 1920, 2364, 2808};  // attenuator bits 0..4
constexpr int kStepEntries = 222;                                // 20 MHz apart

// Signed little-endian 16-bit value of the image, 0.01 dB; offsets held
// inside the file's bytes.
double Level(const std::array<uint8_t, kEepromImageBytes>& image, int offset) {
  offset = std::clamp(offset, 0, kTGFileBytes - 2);
  const auto value = static_cast<int16_t>(image[static_cast<std::size_t>(offset)] |
                                          image[static_cast<std::size_t>(offset) + 1] << 8);
  return value * 0.01;
}

int Index(double v) { return std::max(0, static_cast<int>(std::floor(v))); }

}  // namespace

int CVTCorrections::LoadTGCalFile() {
  char name[32];
  std::snprintf(name, sizeof name, "TG%.8d.qvx", tgSerialNumber);
  std::ifstream file(name, std::ios::binary);
  return ReadTGCalFile(file);
}

// Reads into a local buffer first, so a short or unopened file returns 0 and leaves tgImage as it
// was.
int CVTCorrections::ReadTGCalFile(std::istream& file) {
  std::array<uint8_t, kTGFileBytes> bytes;
  file.read(reinterpret_cast<char*>(bytes.data()), kTGFileBytes);
  if (file.gcount() != kTGFileBytes) return 0;
  std::copy(bytes.begin(), bytes.end(), tgImage.begin());
  return 1;
}

// Tries all 32 codes and returns the one whose level, the base at freq plus the steps of its set
// bits, lies nearest to the wanted level.
int CVTCorrections::GetBestAttenSetting(double freq, double level, int current) const {
  int offset;
  if (freq < 28e6) {
    offset = 68 + 2 * Index(freq * 1e-6 - 0.5);
  } else if (freq < 140e6) {
    // Just below 140 MHz the rounded index would be 22, byte 168, which is already the next band's
    // first entry; the limit of 21 keeps it in this band.
    offset = 124 + 2 * std::min(21, Index((freq - 30e6) / 5e6 + 0.5));
  } else if (freq < 275e6) {
    offset = 168 + 2 * Index((freq - 140e6) / 10e6 + 0.5);
  } else if (freq < 550e6) {
    offset = 196 + 2 * Index((freq - 280e6) / 10e6 + 0.5);
  } else if (freq < 1.1e9) {
    offset = 252 + 2 * Index((freq - 550e6) / 10e6 + 0.5);
  } else if (freq < 2.2e9) {
    offset = 364 + 2 * Index((freq - 1.1e9) / 10e6 + 0.5);
  } else {
    offset = 588 + 2 * Index((freq - 2.2e9) / 10e6 + 0.5);
  }
  double base = Level(tgImage, offset);
  // At 1 GHz this takes 0.7 - 0.1 = 0.6 dB off the base.
  if (freq >= 28e6) base -= 0.7 - freq * 1e-10;
  const int entry = std::min(kStepEntries - 1, Index(freq / 20e6));
  double bitStep[5];
  for (int bit = 0; bit < 5; ++bit) bitStep[bit] = Level(tgImage, kStepTables[bit] + 2 * entry);
  // The code in use gets a 0.1 dB advantage, so that small changes don't flip the attenuator: with
  // errors of 0.30 dB for it and 0.25 dB for another, 0.20 wins over 0.25.
  double bestError = std::fabs(level - base) - (current == 0 ? 0.1 : 0.0);
  int best = 0;
  for (int n = 1; n < 32; ++n) {
    double step = 0.0;
    for (int bit = 0; bit < 5; ++bit) {
      if (n & (1 << bit)) step += bitStep[bit];
    }
    const double error = std::fabs(level - base - step) - (n == current ? 0.1 : 0.0);
    if (error < bestError) {
      bestError = error;
      best = n;
    }
  }
  return best;
}

}  // namespace panel
