#include "sim/zr/modulated_carrier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/common/command_words.h"

namespace sim::zr {
namespace {

constexpr std::size_t kCarrierSamplesPerBlock = 2048;

std::int16_t AddSaturated(std::uint16_t word, double value) {
  const long sum = static_cast<std::int16_t>(word) + std::lround(value * 32768.0);
  return static_cast<std::int16_t>(std::clamp(sum, -32768l, 32767l));
}

}  // namespace

void ModulatedSource::Set(std::optional<ModulatedCarrier> carrier) {
  carrier_ = carrier;
  carrierCycles_ = 0.0;
  toneCycles_ = 0.0;
}

void ModulatedSource::AddTo(std::span<std::uint8_t, 8192> block, double tunedHz, double sampleRate,
                            double fullScaleDbm) {
  if (!carrier_) return;
  // The carrier, its phases and the block's samples are worked on in locals
  // and words: stores into the block's bytes could alias the members, which
  // would then be loaded and stored again for every sample.
  const ModulatedCarrier c = *carrier_;
  double carrierCycles = carrierCycles_;
  double toneCycles = toneCycles_;
  // The unit's decimation filters stop what lies outside its band.
  if (std::abs(c.frequencyHz - tunedHz) > 0.45 * sampleRate) return;
  std::array<std::uint32_t, kCarrierSamplesPerBlock> words;
  LoadWords(block.data(), words);
  const double amplitude = std::pow(10.0, (c.levelDbm - fullScaleDbm) / 20.0);
  const double carrierStep = (c.frequencyHz - tunedHz) / sampleRate;
  const double toneStep = c.toneHz / sampleRate;
  const double twoPi = 2.0 * std::numbers::pi;
  for (std::size_t k = 0; k < kCarrierSamplesPerBlock; ++k) {
    const double tone = twoPi * toneCycles;
    double magnitude = amplitude;
    double phase = twoPi * carrierCycles;
    switch (c.modulation) {
      case Modulation::kAM: magnitude *= 1.0 + c.depth * std::cos(tone); break;
      case Modulation::kFM: phase += c.depth / c.toneHz * std::sin(tone); break;
      case Modulation::kUSB: phase += tone; break;
      case Modulation::kLSB: phase -= tone; break;
    }
    const std::complex<double> v = std::polar(magnitude, phase);
    const std::uint32_t word = words[k];
    const std::int16_t re = AddSaturated(static_cast<std::uint16_t>(word), v.real());
    const std::int16_t im = AddSaturated(static_cast<std::uint16_t>(word >> 16), v.imag());
    words[k] = static_cast<std::uint16_t>(re) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(im)) << 16;
    // Kept within one cycle, so that long runs lose no phase precision.
    carrierCycles = std::fmod(carrierCycles + carrierStep, 1.0);
    toneCycles = std::fmod(toneCycles + toneStep, 1.0);
  }
  carrierCycles_ = carrierCycles;
  toneCycles_ = toneCycles;
  StoreWords(block.data(), words);
}

}  // namespace sim::zr
