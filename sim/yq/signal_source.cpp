#include "sim/yq/signal_source.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/yq/instrument.h"

namespace sim::yq {
namespace {

constexpr double kClockHz = 122.88e6;
constexpr double kConverterRate = 61.44e6;
constexpr double kFullScale = 32768.0;
// The unit's gain from the RF input to the converter, as the flat fixture
// image describes it: its IF filter passes I and Q at unity, which the
// image's gain figure counts as |1 + j| (3 dB) for the host to take off.
constexpr double kFlatGainDb = 3.0102999566398120;

std::int16_t Saturated(double v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

}  // namespace

void SignalSource::SetTones(std::vector<Tone> tones) {
  std::lock_guard lock(mutex_);
  tones_ = std::move(tones);
}

void SignalSource::SetNoise(std::optional<double> dbfs) {
  std::lock_guard lock(mutex_);
  noiseDbfs_ = dbfs;
}

const DecodedTuning& SignalSource::Tuning(std::span<const std::uint32_t> words) {
  if (words.size() < wordsApplied_) {  // the unit restarted: a new record
    frontEnd_ = FrontEndState{};
    wordsApplied_ = 0;
  }
  if (words.size() > wordsApplied_ || !tuning_.ok) {
    frontEnd_.Apply(words.subspan(wordsApplied_));
    wordsApplied_ = words.size();
    tuning_ = frontEnd_.Decode();
  }
  return tuning_;
}

void SignalSource::Fill(const SampleBlock& block, std::span<std::int16_t> iq) {
  std::lock_guard lock(mutex_);
  const std::size_t n = iq.size() / 2;
  re_.assign(n, 0.0);
  im_.assign(n, 0.0);

  const DecodedTuning& tuning = Tuning(block.frontEndWords);
  const double rate = kConverterRate / block.hwDecimation;
  const double ticksPerSample = kClockHz / rate;
  if (tuning.ok) {
    for (const Tone& tone : tones_) {
      if (tone.frequencyHz < tuning.bandLowHz || tone.frequencyHz >= tuning.bandHighHz) continue;
      double offset = tone.frequencyHz - tuning.tunedHz;
      if (tuning.mirrored) offset = -offset;
      if (std::abs(offset) >= rate / 2) continue;
      const double amplitude = kFullScale * std::pow(10.0, (tone.levelDbm + kFlatGainDb) / 20.0);
      // The input tick of sample k is first + k x ticksPerSample.
      const std::uint64_t first = block.firstTick + PipelineTicks(block.hwDecimation);
      std::size_t k0 = 0;
      if (tone.startTick > first) {
        k0 = static_cast<std::size_t>(std::ceil(static_cast<double>(tone.startTick - first) / ticksPerSample));
      }
      if (k0 >= n) continue;
      const double firstTick = static_cast<double>(first) + static_cast<double>(k0) * ticksPerSample;
      // Cycles at the first sample, reduced before they lose precision.
      const double cycles = std::fmod(offset * (firstTick / kClockHz), 1.0);
      const double step = 2.0 * std::numbers::pi * offset * ticksPerSample / kClockHz;
      // A phasor turned by one sample's step; restarted exactly every packet.
      std::complex<double> phasor = std::polar(amplitude, 2.0 * std::numbers::pi * cycles);
      const std::complex<double> turn = std::polar(1.0, step);
      for (std::size_t k = k0; k < n; ++k) {
        re_[k] += phasor.real();
        im_[k] += phasor.imag();
        phasor *= turn;
      }
    }
  }
  if (noiseDbfs_) {
    // Half the power in each part.
    std::normal_distribution<double> noise(0.0, kFullScale * std::pow(10.0, *noiseDbfs_ / 20.0) / std::sqrt(2.0));
    for (std::size_t k = 0; k < n; ++k) {
      re_[k] += noise(random_);
      im_[k] += noise(random_);
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    iq[2 * k] = Saturated(re_[k]);
    iq[2 * k + 1] = Saturated(im_[k]);
  }
}

}  // namespace sim::yq
