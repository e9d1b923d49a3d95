#include "sim/yq/signal_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/yq/instrument.h"

namespace sim::yq {
namespace {

constexpr double kSignalClockHz = 122.88e6;
constexpr double kSignalConverterRate = 61.44e6;
constexpr double kFullScale = 32768.0;
// The unit's gain from the RF input to the converter, as the flat fixture
// image describes it: its IF filter passes I and Q at unity, which the
// image's gain figure counts as |1 + j| (3 dB) for the host to take off.
constexpr double kFlatGainDb = 3.0102999566398120;

std::int16_t SaturatedSignalSample(double v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// Unit-variance Gaussian values, drawn once a process from a fixed seed.
// Each packet takes a run of them from a random start: within a packet the
// noise is as independent as the generator's, while a stream of millions of
// samples costs a copy rather than a Gaussian draw per value (which a
// sanitizer slows tenfold).
constexpr std::size_t kNoisePoolValues = std::size_t{1} << 18;  // 64 packets' worth

const std::vector<double>& UnitNoisePool() {
  static const std::vector<double> pool = [] {
    std::mt19937 random(20240101);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(kNoisePoolValues);
    for (double& v : values) v = unit(random);
    return values;
  }();
  return pool;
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

const DecodedTuning& SignalSource::Tuning(const SampleBlock& block) {
  const std::span<const std::uint32_t> words = block.frontEndWords;
  // The unit restarted: a new record, which may already be longer than the
  // old one.
  if (block.runs != runsApplied_ || words.size() < wordsApplied_) {
    frontEnd_ = FrontEndState{};
    wordsApplied_ = 0;
    runsApplied_ = block.runs;
  }
  if (words.size() > wordsApplied_ || !tuning_.ok) {
    frontEnd_.Apply(words.subspan(wordsApplied_));
    wordsApplied_ = words.size();
    tuning_ = frontEnd_.Decode();
  }
  return tuning_;
}

void SignalSource::Fill(const SampleBlock& block, PacketValues iq) {
  std::lock_guard lock(mutex_);
  constexpr std::size_t n = kSamplesPerPacket;
  const DecodedTuning& tuning = Tuning(block);
  const double rate = kSignalConverterRate / block.hwDecimation;
  const double ticksPerSample = kSignalClockHz / rate;
  oscillators_.clear();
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
      const double cycles = std::fmod(offset * (firstTick / kSignalClockHz), 1.0);
      const double step = 2.0 * std::numbers::pi * offset * ticksPerSample / kSignalClockHz;
      // A phasor turned by one sample's step; restarted exactly every packet.
      oscillators_.push_back({k0, std::polar(amplitude, 2.0 * std::numbers::pi * cycles), std::polar(1.0, step)});
    }
  }

  // Each sample is the sum of the tones, in order, then the noise. The
  // common scene of one tone runs in registers, without the sum buffers:
  // a sanitizer checks every store, and a stream is millions of samples.
  // For that reason too the packet is formed in a local array and copied
  // out at once: a thread sanitizer checks the copy, not each of its stores.
  std::array<std::int16_t, 2 * n> values;
  const double* noise = nullptr;
  double sigma = 0.0;
  std::size_t at = 0;
  if (noiseDbfs_) {
    // Half the power in each part.
    sigma = kFullScale * std::pow(10.0, *noiseDbfs_ / 20.0) / std::sqrt(2.0);
    noise = UnitNoisePool().data();
    at = 2 * std::uniform_int_distribution<std::size_t>(0, kNoisePoolValues / 2 - 1)(random_);
  }
  std::int16_t* out = values.data();
  auto emit = [&](std::size_t k, double re, double im) {
    if (noise != nullptr) {
      re += sigma * noise[at];
      im += sigma * noise[at + 1];
      at = at + 2 == kNoisePoolValues ? 0 : at + 2;
    }
    out[2 * k] = SaturatedSignalSample(re);
    out[2 * k + 1] = SaturatedSignalSample(im);
  };
  if (oscillators_.size() <= 1) {
    const Oscillator tone = oscillators_.empty() ? Oscillator{n, {}, {}} : oscillators_.front();
    for (std::size_t k = 0; k < tone.first; ++k) emit(k, 0.0, 0.0);
    std::complex<double> phasor = tone.phasor;
    for (std::size_t k = tone.first; k < n; ++k) {
      emit(k, phasor.real(), phasor.imag());
      phasor *= tone.turn;
    }
    std::copy(values.begin(), values.end(), iq.begin());
    return;
  }
  re_.assign(n, 0.0);
  im_.assign(n, 0.0);
  for (const Oscillator& tone : oscillators_) {
    std::complex<double> phasor = tone.phasor;
    for (std::size_t k = tone.first; k < n; ++k) {
      re_[k] += phasor.real();
      im_[k] += phasor.imag();
      phasor *= tone.turn;
    }
  }
  for (std::size_t k = 0; k < n; ++k) emit(k, re_[k], im_[k]);
  std::copy(values.begin(), values.end(), iq.begin());
}

}  // namespace sim::yq
