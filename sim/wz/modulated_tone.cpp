/*
 * Generates an AM, FM or single-sideband test tone and mixes it into 16-bit samples. The
 * constructor turns frequencies into phase steps in cycles per sample, and the phases persist
 * between calls, so consecutive buffers join without a jump.
 */
#include "sim/wz/modulated_tone.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <numbers>

namespace sim::wz {

namespace {

constexpr double kFMDeviationHz = 5000.0;
constexpr double kAMDepth = 0.5;
constexpr double kToneFullScale = 32767.0;

// Keeps a phase in cycles within one turn, also for negative steps: -0.25 becomes 0.75.
double Wrap(double cycles) { return cycles - std::floor(cycles); }

// The samples a whole number of cycles of `hz` takes at least; 0 unless `hz`
// is a whole number.
std::uint64_t CyclePeriod(double hz) {
  const double whole = std::abs(hz);
  if (whole != std::floor(whole) || whole >= ModulatedTone::kSampleRate) return 0;
  const auto rate = static_cast<std::uint64_t>(ModulatedTone::kSampleRate);
  // At 0 Hz the gcd is the rate itself, giving a period of 1.
  return rate / std::gcd(rate, static_cast<std::uint64_t>(whole));
}

}  // namespace

ModulatedTone::ModulatedTone(Modulation modulation, double carrierHz, double toneHz, double amplitude)
    : modulation_(modulation), toneHz_(toneHz), toneStep_(toneHz / kSampleRate), amplitude_(amplitude) {
  double carrier = carrierHz;
  // A sideband of a single tone is itself one tone, so shifting the carrier is all the modulation
  // needed.
  if (modulation == Modulation::UpperSideband) carrier += toneHz;
  if (modulation == Modulation::LowerSideband) carrier -= toneHz;
  carrierHz_ = carrier;
  carrierStep_ = carrier / kSampleRate;
}

std::uint64_t ModulatedTone::Period() const {
  const std::uint64_t carrier = CyclePeriod(carrierHz_);
  const std::uint64_t tone = CyclePeriod(toneHz_);
  // The signal repeats once both periods do: 4 and 6 samples give 12. Zero means no period is
  // known.
  return carrier == 0 || tone == 0 ? 0 : std::lcm(carrier, tone);
}

void ModulatedTone::Add(int16_t* dst, int n) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // The step times the rate gives back the tone frequency; a 1000 Hz tone has index 5.
  const double fmIndex = kFMDeviationHz / (toneStep_ * kSampleRate);
  for (int i = 0; i < n; ++i) {
    const double tone = kTwoPi * tonePhase_;
    double value = 0.0;
    switch (modulation_) {
      case Modulation::AM:
        // Dividing by 1.5 holds the envelope's peak at 1.
        value = (1.0 + kAMDepth * std::cos(tone)) * std::cos(kTwoPi * carrierPhase_) / (1.0 + kAMDepth);
        break;
      case Modulation::FM: value = std::cos(kTwoPi * carrierPhase_ + fmIndex * std::sin(tone)); break;
      case Modulation::UpperSideband:
      case Modulation::LowerSideband: value = std::cos(kTwoPi * carrierPhase_); break;
    }
    const double sample = dst[i] + amplitude_ * kToneFullScale * value;
    // Clamping comes before the cast because the sum with what `dst` already holds can exceed 16
    // bits.
    dst[i] = static_cast<int16_t>(std::clamp(sample, -32768.0, 32767.0));
    carrierPhase_ = Wrap(carrierPhase_ + carrierStep_);
    tonePhase_ = Wrap(tonePhase_ + toneStep_);
  }
}

}  // namespace sim::wz
