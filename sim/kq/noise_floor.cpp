#include "sim/kq/noise_floor.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace sim::kq {
namespace {

// 16384 complex values: enough that a packet's samples look independent,
// small enough to stay in cache.
constexpr int kTableBits = 14;
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in (0, 1]: never 0, whose logarithm Box-Muller cannot take.
double Uniform(std::uint64_t& state) { return (static_cast<double>(SplitMix64(state) >> 11) + 1.0) * 0x1.0p-53; }

// Box-Muller pairs, scaled so that the table's mean power is exactly 1: the
// level a test sets is then the level it measures, up to the spread of the
// samples it takes.
std::vector<std::complex<float>> MakeTable() {
  std::vector<std::complex<double>> values(kTableSize);
  std::uint64_t state = 0x5EEDu;
  double power = 0.0;
  for (auto& v : values) {
    const double radius = std::sqrt(-std::log(Uniform(state)));
    const double angle = 2.0 * std::numbers::pi * Uniform(state);
    v = std::polar(radius, angle);
    power += std::norm(v);
  }
  const double scale = 1.0 / std::sqrt(power / kTableSize);
  std::vector<std::complex<float>> table(kTableSize);
  for (std::size_t i = 0; i < kTableSize; ++i) table[i] = std::complex<float>(values[i] * scale);
  return table;
}

// Never destroyed: a unit streams on while a library that still has it open
// exits.
const std::vector<std::complex<float>>& Table() {
  static const auto* const table = new std::vector<std::complex<float>>(MakeTable());
  return *table;
}

}  // namespace

void NoiseFloor::Set(double dbfs, std::uint32_t seed) {
  rmsAmplitude_ = std::isfinite(dbfs) ? std::pow(10.0, dbfs / 20.0) : 0.0;
  // xorshift never leaves 0: start from a mixed seed that is not 0.
  std::uint64_t mix = seed;
  state_ = static_cast<std::uint32_t>(SplitMix64(mix)) | 1u;
  table_ = Table().data();  // made here, outside the per-sample path
}

std::complex<double> NoiseFloor::NextUnit() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return std::complex<double>(table_[state_ >> (32 - kTableBits)]);
}

}  // namespace sim::kq
