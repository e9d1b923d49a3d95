#include "sim/wz/signal_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sim::wz {
namespace {

constexpr double kNyquist = kAdcRate / 2;
constexpr double kSourceFullScale = 32767.0;

// A 64-bit mix of the position: the noise is a function of position alone.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A standard normal value for a position (Box-Muller on two hashed uniforms).
double Gaussian(std::uint64_t position) {
  const std::uint64_t h = Mix(position);
  const double u1 = (static_cast<double>(h >> 40) + 1.0) / 16777217.0;
  const double u2 = static_cast<double>(h & 0xFFFFFF) / 16777216.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace

SignalSource::SignalSource(std::vector<Tone> tones, double noiseRms) : tones_(std::move(tones)), noiseRms_(noiseRms) {}

double SignalSource::AdcFrequency(double frequency) const {
  const double seen = frequency / referenceRatio_;
  double adc = seen;
  if (!tuning_.direct) {
    const double offset = seen - tuning_.centre;
    adc = tuning_.inverted ? kIfCentre - offset : kIfCentre + offset;
  }
  return adc < 0.0 || adc > kNyquist ? -1.0 : adc;
}

void SignalSource::Fill(std::uint64_t first, std::span<std::int16_t> out) const {
  const double gain = std::pow(10.0, tuning_.gainDb / 20.0);
  // Built a run at a time in a buffer of the thread's stack: a sweep builds
  // millions of samples, and a buffer allocated per call cost more than the
  // tones themselves under the sanitizers.
  constexpr std::size_t kRun = 1024;
  std::array<double, kRun> v;
  for (std::size_t i = 0; i < out.size(); i += kRun) {
    const std::size_t count = std::min(out.size() - i, kRun);
    std::fill_n(v.begin(), count, 0.0);
    for (const Tone& tone : tones_) {
      const double adc = AdcFrequency(tone.frequency);
      if (adc < 0.0) continue;
      const double cycles = adc / kAdcRate;
      const double amplitude = tone.amplitude * gain;
      // A rotator stepped sample by sample, restarted from the exact phase
      // every run so that its rounding cannot build up. Whole cycles are
      // dropped before the cosine so that late positions keep their
      // precision.
      const double step = 2.0 * std::numbers::pi * cycles;
      const double cs = std::cos(step);
      const double sn = std::sin(step);
      const double phase = 2.0 * std::numbers::pi * std::fmod(cycles * static_cast<double>(first + i), 1.0);
      double re = std::cos(phase);
      double im = std::sin(phase);
      for (std::size_t k = 0; k < count; ++k) {
        v[k] += amplitude * re;
        const double next = re * cs - im * sn;
        im = im * cs + re * sn;
        re = next;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      double x = v[k];
      if (noiseRms_ > 0.0) x += noiseRms_ * Gaussian(first + i + k);
      out[i + k] = static_cast<std::int16_t>(std::lround(std::clamp(x * kSourceFullScale, -32768.0, 32767.0)));
    }
  }
}

}  // namespace sim::wz
