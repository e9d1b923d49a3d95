#pragma once

// How the complex tone is built, shared by the tone generator and the
// frequency tuner's one-pass mixer, which must agree bit for bit; not part of
// the public interface.
//
// Blocks of 1024 samples each start from cos/sin of the exact double phase.
// Within a block, samples 1..3 are sample 0 times r^1..r^3 (r = e^{j 2 pi f});
// sample 3 is the first anchor, and each later group of four is its anchor
// times r^1..r^4, the last of which anchors the next group; the last m mod 4
// samples follow one step of r each. Nothing is fused: the tone is the same
// on every processor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace DSP::detail {

constexpr int64_t kToneBlockLength = 1024;

template <typename Sample>
inline Sample Rotate(const Sample& a, const Sample& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// r^0 .. r^4 for a frequency in cycles per sample.
template <typename Sample, typename Real>
struct ToneSteps {
  Sample r[5];
  explicit ToneSteps(double freq) {
    const double step = 2.0 * std::numbers::pi * freq;
    r[0] = {1, 0};
    r[1] = {static_cast<Real>(std::cos(step)), static_cast<Real>(std::sin(step))};
    for (int i = 2; i <= 4; ++i) {
      r[i] = Rotate(r[i - 1], r[1]);
    }
  }
};

// Number of whole groups of four after the first four samples of a block of m.
constexpr int64_t ToneGroups(int64_t m) {
  const int64_t whole = m & ~int64_t{3};
  return whole >= 8 ? (whole - 4) / 4 : 0;
}

// Calls block(start, m, first sample) for each block of len samples starting
// from *phase, and leaves in *phase (and returns) the phase after the last,
// reduced by fmod to (-2 pi, 2 pi) with the sign of freq.
template <typename Sample, typename Real, typename Block>
double ForEachToneBlock(int64_t len, double freq, double magnitude, double* phase, Block block) {
  if (len < 1) {
    return *phase;
  }
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const double step = kTwoPi * freq;
  double phi = *phase;
  for (int64_t start = 0; start < len; start += kToneBlockLength) {
    const int64_t m = std::min(kToneBlockLength, len - start);
    block(start, m, Sample{static_cast<Real>(magnitude * std::cos(phi)), static_cast<Real>(magnitude * std::sin(phi))});
    phi = std::fmod(std::fma(step, static_cast<double>(m), phi), kTwoPi);
  }
  *phase = phi;
  return phi;
}

}  // namespace DSP::detail
