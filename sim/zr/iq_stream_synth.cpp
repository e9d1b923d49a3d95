#include "sim/zr/iq_stream_synth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>

#include "sim/common/command_words.h"
#include "sim/zr/noise_generator.h"

namespace sim::zr {
namespace {

constexpr double kIqSynthClockHz = 250e6;
constexpr double kNcoStepHz = kIqSynthClockHz / 1024.0;  // 244140.625 Hz per NCO word unit
// Noise is drawn from a table of unit normal values with a xorshift index:
// streams run at up to 200 MS/s, and the table is small enough to stay in
// the first-level cache.
constexpr int kGaussianTableBits = 12;
constexpr std::size_t kGaussianTableSize = std::size_t{1} << kGaussianTableBits;
constexpr double kTuningWordHz = kIqSynthClockHz / 72057594037927936.0;  // 2^56: one tuning word unit

// The unit's timing constants, by transport: ticks per base-rate sample, the
// trigger path's offset (ticks) and the delay of its decimation filters
// (ticks) by decimation.
struct Timing {
  double baseRate;
  double ticksPerBaseSample;
  double triggerOffsetTicks;
  double filterDelayTicks;
};

Timing TimingOf(const IQStreamSetup& s) {
  const int d = s.decimation;
  if (s.networked) {
    const double rate = s.lteRates ? 122.88e6 : 200e6;
    const double ticks = kIqSynthClockHz / rate;
    double delay = 0.0;
    if (d >= 2) delay = s.lteRates ? 93.59 : 62.37;
    if (d >= 4) delay = s.lteRates ? 432.89 : 277.35;
    if (d >= 8) delay = s.lteRates ? 1093.96 : 690.33;
    return {rate, ticks, s.lteRates ? -494.0 : -167.0, delay};
  }
  const double rate = s.lteRates ? 61.44e6 : 50e6;
  const double ticks = kIqSynthClockHz / rate;
  double samples = 0.0;
  if (d >= 2) samples = 32.0;
  if (d >= 4) samples = 92.0;
  if (d >= 8) samples = 212.0;
  return {rate, ticks, s.lteRates ? -422.0 : -208.0, samples * ticks};
}

// The centre frequency the down-converter reaches: the LO (plus the 125 MHz
// IF above the low band) shifted by the NCO, which wraps every 250 MHz; the
// alias that lies in the band the front end passes for that LO.
double TunedFrequencyOf(const IQStreamSetup& s) {
  const bool lowBand = s.loHz <= 125e6;
  double shift = 0.0;
  if (s.networked) {
    // The word is a signed 56-bit phase increment in bits 63..8.
    int64_t word = static_cast<int64_t>(s.tuningWord >> 8) & ((int64_t{1} << 56) - 1);
    if (word >= (int64_t{1} << 55)) word -= int64_t{1} << 56;
    shift = -static_cast<double>(word) * kTuningWordHz;
  } else {
    shift = -static_cast<double>(s.ncoWord) * kNcoStepHz;
  }
  double tuned = s.loHz + (lowBand ? 0.0 : 125e6) + shift;
  const double low = s.loHz + (lowBand ? -62.5e6 : -187.5e6);
  while (tuned < low) tuned += kIqSynthClockHz;
  while (tuned >= low + kIqSynthClockHz) tuned -= kIqSynthClockHz;
  return tuned;
}

// To 16 bits, saturating, rounded half away from zero as std::lround does
// (without its library call, two of which a sample would cost). Clamped as
// std::clamp does, which the sanitizer builds would call twice a sample.
std::int16_t Quantise(double x) {
  double y = x * 32768.0;
  y = y < -32768.0 ? -32768.0 : (32767.0 < y ? 32767.0 : y);
  return static_cast<std::int16_t>(y < 0.0 ? y - 0.5 : y + 0.5);
}

// Box-Muller values, made once.
const std::array<float, kGaussianTableSize> kGaussianTable = [] {
  std::array<float, kGaussianTableSize> t{};
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto uniform = [&state] { return NextUniform(state); };
  for (float& v : t) {
    v = static_cast<float>(std::sqrt(-2.0 * std::log(std::max(uniform(), 1e-300))) *
                           std::cos(2.0 * std::numbers::pi * uniform()));
  }
  return t;
}();

// The next noise value of a stream whose xorshift state the caller keeps in a
// local: stores of the block's bytes could alias a member, which would then
// be loaded and stored again for every value. Read through the table's
// pointer: the sanitizer builds would call std::array's operator[] for it.
double NextStreamGaussian(std::uint64_t& state) {
  return kGaussianTable.data()[NextXorShift64Star(state) >> (64 - kGaussianTableBits)];
}

// One sample of the stream: the tones' sum `x` plus the next complex noise
// value, quantised, as a little-endian word with I in the low half.
std::uint32_t NoisySample(std::complex<double> x, double sigma, std::uint64_t& noise) {
  const auto gaussian = [&noise] { return NextStreamGaussian(noise); };
  const std::complex<double> v = x + std::complex<double>(sigma * gaussian(), sigma * gaussian());
  const auto re = static_cast<std::uint16_t>(Quantise(v.real()));
  const auto im = static_cast<std::uint16_t>(Quantise(v.imag()));
  return static_cast<std::uint32_t>(re) | static_cast<std::uint32_t>(im) << 16;
}

std::atomic<double> g_pacing{0.0};

}  // namespace

void IQStreamSynth::SetPacing(double realTimeShare) { g_pacing.store(realTimeShare); }

void IQStreamSynth::WaitForPace() const {
  const double share = g_pacing.load();
  if (share <= 0.0) return;
  const double seconds = static_cast<double>(sent_ + kSamplesPerBlock) * ticksPerSample_ / kIqSynthClockHz / share;
  std::this_thread::sleep_until(startWall_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(seconds)));
}

void IQStreamSynth::Start(const IQStreamSetup& setup, std::uint64_t clock) {
  setup_ = setup;
  startClock_ = clock;
  startWall_ = std::chrono::steady_clock::now();
  sent_ = 0;
  const Timing t = TimingOf(setup);
  rate_ = t.baseRate / setup.decimation;
  ticksPerSample_ = t.ticksPerBaseSample * setup.decimation;
  offsetTicks_ = 1024.0 * ticksPerSample_ + t.triggerOffsetTicks - t.filterDelayTicks;
  tuned_ = TunedFrequencyOf(setup);
}

double IQStreamSynth::SignalTick(std::uint64_t k) const {
  return static_cast<double>(startClock_) + static_cast<double>(k) * ticksPerSample_ + offsetTicks_;
}


std::uint64_t IQStreamSynth::Render(const SignalScene& scene, std::span<std::uint8_t, 8192> block) {
  WaitForPace();
  const double firstTick = SignalTick(sent_);
  // The first sample at or after the gate.
  std::size_t ungated = 0;
  if (gate_) {
    const auto gate = static_cast<double>(*gate_);
    while (ungated < kSamplesPerBlock && firstTick + static_cast<double>(ungated) * ticksPerSample_ < gate) ++ungated;
  }
  oscillators_.clear();
  for (const Tone& tone : scene.tones) {
    const double offset = tone.frequencyHz - tuned_;
    // The unit's decimation filters stop what lies outside its band.
    if (std::abs(offset) > 0.45 * rate_) continue;
    const double amplitude = std::pow(10.0, (tone.levelDbm - kFullScaleDbm) / 20.0);
    // Phase in cycles at the block's first sample, from the signal time.
    const double cyclesPerTick = offset / kIqSynthClockHz;
    const double startCycles = std::fmod(cyclesPerTick * static_cast<double>(startClock_), 1.0) +
                               std::fmod(cyclesPerTick * (static_cast<double>(sent_) * ticksPerSample_ + offsetTicks_), 1.0);
    // A phasor turned by one sample's step: exact at the block's start, and
    // 2048 complex products drift far less than the 16-bit quantisation.
    oscillators_.push_back({std::polar(amplitude, 2.0 * std::numbers::pi * startCycles),
                            std::polar(1.0, 2.0 * std::numbers::pi * cyclesPerTick * ticksPerSample_)});
  }
  // Complex noise of the scene's density over the stream's bandwidth.
  const double noiseDbfs = scene.noiseFloorDbmPerHz + 10.0 * std::log10(rate_) - kFullScaleDbm;
  const double sigma = std::sqrt(std::pow(10.0, noiseDbfs / 10.0) / 2.0);
  // Each sample is one little-endian word (I in the low half), and the block
  // is copied out at once: a thread sanitizer checks one store per sample
  // rather than four, and a copy per block rather than per sample.
  std::array<std::uint32_t, kSamplesPerBlock> words;
  std::uint32_t* out = words.data();
  std::uint64_t noise = noiseState_;
  if (oscillators_.size() <= 1) {
    // The common scene of at most one tone runs in registers, without the
    // sum of the tones: a stream is millions of samples, and in the
    // sanitizer builds every pass over a block costs a check per sample.
    // Silent samples still turn the phasor, so that it is where the sum's
    // would be.
    const Oscillator tone = oscillators_.empty() ? Oscillator{} : oscillators_.front();
    const std::size_t firstAudible = oscillators_.empty() ? kSamplesPerBlock : ungated;
    std::complex<double> z = tone.phasor;
    std::size_t k = 0;
    for (; k < firstAudible; ++k, z *= tone.step) out[k] = NoisySample({}, sigma, noise);
    for (; k < kSamplesPerBlock; ++k, z *= tone.step) out[k] = NoisySample(z, sigma, noise);
  } else {
    std::array<std::complex<double>, kSamplesPerBlock> x{};
    for (const Oscillator& tone : oscillators_) {
      std::complex<double> z = tone.phasor;
      std::size_t k = 0;
      for (; k < ungated; ++k) z *= tone.step;
      for (; k < kSamplesPerBlock; ++k, z *= tone.step) x[k] += z;
    }
    for (std::size_t k = 0; k < kSamplesPerBlock; ++k) out[k] = NoisySample(x[k], sigma, noise);
  }
  noiseState_ = noise;
  StoreWords(block.data(), words);
  sent_ += kSamplesPerBlock;
  return startClock_ + static_cast<std::uint64_t>(std::llround(static_cast<double>(sent_) * ticksPerSample_));
}

}  // namespace sim::zr
