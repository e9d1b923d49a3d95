#include "panel/core/temperature_corrections.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "instrument/calibration/erased_entries.h"

namespace panel {

namespace {

// The block the calibration was referred to.
constexpr int kReferenceBlock = 6;
// Blocks 0..12 take part in the bracket.
constexpr int kLastBracketBlock = 12;
constexpr double kTemperatureLowBandTop = 150e6;

class DoubleReader {
 public:
  explicit DoubleReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  // Little-endian IEEE-754, as the file stores them.
  double Next() {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes_[offset_ + static_cast<std::size_t>(i)];
    offset_ += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  template <typename Row>
  void Fill(Row& row) {
    for (double& v : row) v = Next();
  }

 private:
  const std::vector<unsigned char>& bytes_;
  std::size_t offset_ = 0;
};

}  // namespace

int CTemperatureCorrections::Load(const char* fileName) {
  std::ifstream file(fileName, std::ios::binary);
  return Read(file);
}

int CTemperatureCorrections::Read(std::istream& file) {
  std::vector<unsigned char> bytes(kTemperatureFileBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short file is not a calibration: the tables would be half old values.
  if (static_cast<std::size_t>(file.gcount()) != bytes.size()) return 0;
  DoubleReader in(bytes);
  for (int b = 0; b < kTemperatureBlocks; ++b) {
    in.Fill(leadingPairs[b]);
    for (int k = 0; k < kAttenSteps; ++k) {
      for (auto& step : levelLow[b]) step[k] = in.Next();
      for (auto& step : levelHigh[b]) step[k] = in.Next();
    }
    in.Fill(preampLow[b]);
    in.Fill(preampHigh[b]);
    in.Fill(ifOffsetLow[b]);
    in.Fill(ifOffsetHigh[b]);
    in.Fill(blockScalars[b]);
    in.Fill(trailing[b]);
  }
  FillErasedEntries();
  loaded = true;
  return 1;
}

void CTemperatureCorrections::FillErasedEntries() {
  // Every table is a correction in dB: no correction is 0 dB.
  auto fill = [](auto entryOfBlock) {
    instrument::FillErasedEntry(kTemperatureBlocks, kReferenceBlock, 0.0, entryOfBlock);
  };
  auto fillSteps = [&](auto& levels, auto& preamp, auto& ifOffset, int steps) {
    for (int f = 0; f < steps; ++f) {
      for (int k = 0; k < kAttenSteps; ++k) fill([&, f, k](int b) -> double& { return levels[b][f][k]; });
      fill([&, f](int b) -> double& { return preamp[b][f]; });
      fill([&, f](int b) -> double& { return ifOffset[b][f]; });
    }
  };
  fillSteps(levelLow, preampLow, ifOffsetLow, kLowBandSteps);
  fillSteps(levelHigh, preampHigh, ifOffsetHigh, kHighBandSteps);
}

double CTemperatureCorrections::GetTemperatureCorrection(double temperature, double freq, int /*gain*/,
                                                         int atten, bool preamp, bool if2_9) const {
  if (!loaded) return 0.0;
  auto T = [this](int b) { return blockScalars[b][2]; };
  int b = 0;
  double w0 = 1.0;
  double w1 = 0.0;
  if (temperature >= T(kLastBracketBlock)) {
    b = kLastBracketBlock;
  } else if (temperature > T(0)) {
    int i = 1;
    while (T(i) < temperature) ++i;  // ends by block 12, which is above
    b = i - 1;
    w1 = (temperature - T(b)) / (T(i) - T(b));
    w0 = 1.0 - w1;
  }
  if (!std::isfinite(T(b)) || !std::isfinite(w1)) {
    // A block of the bracket holds no temperature (erased): the unit's
    // temperature cannot be placed, so the reference block stands alone and
    // no temperature change applies.
    b = kReferenceBlock;
    w0 = 1.0;
    w1 = 0.0;
  }
  const bool low = freq < kTemperatureLowBandTop;
  const int k = atten < 0 ? 0 : (atten >= kAttenSteps ? kAttenSteps - 1 : atten);
  const int steps = low ? kLowBandSteps : kHighBandSteps;
  double o0 = 0.0;
  double o1 = 0.0;
  if (!if2_9) {
    int r = static_cast<int>(std::floor(low ? freq / 1e6 + 0.499 : (freq - kTemperatureLowBandTop) / 1e7 + 0.499));
    // The rounded index passes the table just below 150 MHz and above
    // 4405 MHz: the nearest entry stands in.
    r = r < 0 ? 0 : (r >= steps ? steps - 1 : r);
    o0 = low ? ifOffsetLow[b][r] : ifOffsetHigh[b][r];
    o1 = low ? ifOffsetLow[b + 1][r] : ifOffsetHigh[b + 1][r];
  }
  int f = 0;
  double u0 = 1.0;
  double u1 = 0.0;
  if (low) {
    f = static_cast<int>(std::floor(freq / 1e6));
    f = f < 0 ? 0 : (f > kLowBandSteps - 1 ? kLowBandSteps - 1 : f);
  } else {
    const double x = (freq - kTemperatureLowBandTop) / 1e7;
    f = static_cast<int>(std::floor(x));
    if (f < 0) f = 0;
    if (f < kHighBandSteps - 1) {
      u1 = x - f;
      u0 = 1.0 - u1;
    } else {
      f = kHighBandSteps - 2;
      u0 = 0.0;
      u1 = 1.0;
    }
  }
  auto L = [&](int block, int step) { return low ? levelLow[block][step][k] : levelHigh[block][step][k]; };
  double sum = (L(b, f) + o0) * u0 * w0 + (L(b + 1, f) + o1) * u0 * w1;
  double reference = L(kReferenceBlock, f) * u0;
  if (u1 != 0.0) {
    sum += (L(b, f + 1) + o0) * u1 * w0 + (L(b + 1, f + 1) + o1) * u1 * w1;
    reference += L(kReferenceBlock, f + 1) * u1;
  }
  const double preampTerm = preamp ? preampHigh[b][f] - preampHigh[kReferenceBlock][f] : 0.0;
  return sum + preampTerm - reference;
}

}  // namespace panel
