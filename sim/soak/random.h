#pragma once

// The soak's only source of chance: every choice of a run comes from one
// generator seeded from the command line, so that a seed replays the same
// sequence of calls and faults (the simulated units' own timing aside).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace soak {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }
  // lo .. hi, both included.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
  // Spread evenly over the decades between lo and hi (both positive).
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  // 2^k for k drawn from loExponent .. hiExponent.
  int PowerOfTwo(int loExponent, int hiExponent) { return 1 << Int(loExponent, hiExponent); }
  template <class T>
  const T& Pick(std::span<const T> choices) {
    return choices[static_cast<std::size_t>(Int(0, static_cast<int>(choices.size()) - 1))];
  }
  template <class T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    return Pick(std::span<const T>(choices));
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace soak
