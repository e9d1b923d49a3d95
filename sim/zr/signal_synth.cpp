/*
 * Builds the converter samples of a scene for one sweep step, windows and transforms them, and
 * turns each bin into an int16 level; finished spectra queue up until they are fetched block by
 * block. Compute appends at the back of the queue and WriteSegment reads at the front, so both
 * touch the deque and the flag that marks a fetch run. Noise draws on a generator state kept
 * between calls, and Reset empties the queue without rewinding that state.
 */
#include "sim/zr/signal_synth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/noise_generator.h"

namespace sim::zr {
namespace {

constexpr double kRateHz = 250e6;  // the converter, one sample per clock tick
constexpr int kSynthMinFFT = 512;
constexpr int kSynthMaxFFT = 16384;
constexpr double kSynthWindowScale = 131072.0;  // 2^17
constexpr double kFFTScale = 1.0 / 2048.0;
constexpr double kIFOffsetHz = 125e6;
constexpr std::uint32_t kIFOffsetBit = 1u << 3;
constexpr std::int16_t kLowestLevel = INT16_MIN;

// In-place radix-2 transform, e^(-j 2 pi n k / N), unnormalised; `twiddles`
// holds e^(-j 2 pi k / N) for k < N / 2.
void Transform(std::vector<std::complex<double>>& x, const std::vector<std::complex<double>>& twiddles) {
  const std::size_t n = x.size();
  // Bit-reversal reordering: j counts upwards with its bits mirrored, so for n = 8 index 1 trades
  // places with 4 and 3 with 6. The test i < j swaps each pair once; without it a second swap
  // would undo the first.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t stride = n / len;
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        // A butterfly of length len needs e^(-j 2 pi k / len), which is entry k * n / len of the
        // table made for the full size.
        const std::complex<double> w = twiddles[k * stride];
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + len / 2] * w;
        x[start + k] = a + b;
        x[start + k + len / 2] = a - b;
      }
    }
  }
}

// f folded into the converter's band [-125, 125) MHz around `centre`.
double ConverterFrequency(double f, double centre) {
  // fmod keeps the sign of its first argument, so u lies within one rate either side of 0 and a
  // single correction is enough. A tone 200 MHz above the centre folds to -50 MHz.
  double u = std::fmod(f - centre, kRateHz);
  if (u < -kRateHz / 2) u += kRateHz;
  if (u >= kRateHz / 2) u -= kRateHz;
  return u;
}

std::int16_t Level(std::complex<double> bin) {
  const double power = std::norm(bin * kFFTScale);
  // The negated test also catches NaN, which a plain power <= 0 would let through to the
  // logarithm.
  if (!(power > 0.0)) return kLowestLevel;
  const double hundredths = std::round(1000.0 * std::log10(power));
  return static_cast<std::int16_t>(std::clamp(hundredths, double{INT16_MIN}, double{INT16_MAX}));
}

}  // namespace

// Setting the low bit keeps the starting state from being zero, whatever seed is given.
FastSweepSynth::FastSweepSynth(std::uint64_t noiseSeed) : noiseState_(noiseSeed | 1) {}

double FastSweepSynth::Gaussian() {
  // Two uniforms, Box-Muller.
  const double u1 = std::max(NextUniform(noiseState_), 1e-300);
  const double u2 = NextUniform(noiseState_);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::uint64_t FastSweepSynth::Compute(std::span<const std::uint32_t> registers, const SignalScene& scene,
                                      double loHz, std::uint64_t clock) {
  const int n = static_cast<int>(registers[kFFTSizeRegister]);
  std::vector<std::int16_t> spectrum;
  if (n >= kSynthMinFFT && n <= kSynthMaxFFT && std::has_single_bit(static_cast<unsigned>(n))) {
    const double centre = loHz + ((registers[kIFModeRegister] & kIFOffsetBit) ? kIFOffsetHz : 0.0);
    samples_.assign(static_cast<std::size_t>(n), {0.0, 0.0});
    for (const Tone& tone : scene.tones) {
      const double amplitude = std::pow(10.0, (tone.levelDbm - IQStreamSynth::kFullScaleDbm) / 20.0);
      const double cyclesPerTick = ConverterFrequency(tone.frequencyHz, centre) / kRateHz;
      // The phase follows the absolute clock, so a tone stays coherent from one capture to the
      // next.
      const double startCycles = std::fmod(cyclesPerTick * static_cast<double>(clock), 1.0);
      for (int k = 0; k < n; ++k) {
        samples_[static_cast<std::size_t>(k)] +=
            std::polar(amplitude, 2.0 * std::numbers::pi * (startCycles + cyclesPerTick * k));
      }
    }
    const double noiseDbfs = scene.noiseFloorDbmPerHz + 10.0 * std::log10(kRateHz) - IQStreamSynth::kFullScaleDbm;
    const double sigma = std::sqrt(std::pow(10.0, noiseDbfs / 10.0) / 2.0);
    for (int k = 0; k < n; ++k) {
      // Mirrors the half window: with n = 512, sample 511 uses value 0 and samples 255 and 256
      // both use value 255.
      const int half = std::min(k, n - 1 - k);
      const double w = static_cast<std::int32_t>(registers[kWindowRegister + half]) / kSynthWindowScale;
      auto& x = samples_[static_cast<std::size_t>(k)];
      x = (x + std::complex<double>(sigma * Gaussian(), sigma * Gaussian())) * w;
    }
    if (twiddles_.size() != static_cast<std::size_t>(n / 2)) {
      twiddles_.resize(static_cast<std::size_t>(n / 2));
      for (int k = 0; k < n / 2; ++k) twiddles_[static_cast<std::size_t>(k)] = std::polar(1.0, -2.0 * std::numbers::pi * k / n);
    }
    Transform(samples_, twiddles_);
    spectrum.resize(static_cast<std::size_t>(n));
    std::transform(samples_.begin(), samples_.end(), spectrum.begin(), Level);
  }
  // An unsupported FFT size still queues an empty spectrum, so later fetch runs stay in step with
  // their sweep words.
  spectra_.push_back(std::move(spectrum));
  if (spectra_.size() > kMaxKept) {
    // Dropping the front ends any fetch run on it; with reading_ left set, the next run starting
    // at segment 0 would pop one spectrum too many.
    spectra_.pop_front();
    reading_ = false;
  }
  return static_cast<std::uint64_t>(std::max(n, 0));
}

void FastSweepSynth::WriteSegment(int segment, std::span<std::uint8_t, kBlockBytes> block) {
  // A segment number that fails to rise starts a new run: fetches 0, 1, 0 move on at the third.
  // The last spectrum is kept, so fetching it again repeats it.
  if (reading_ && segment <= lastSegment_ && spectra_.size() > 1) spectra_.pop_front();
  reading_ = true;
  lastSegment_ = segment;
  const std::vector<std::int16_t>* spectrum = spectra_.empty() ? nullptr : &spectra_.front();
  for (int i = 0; i < kLevelsPerBlock; ++i) {
    const std::size_t bin = static_cast<std::size_t>(segment) * kLevelsPerBlock + static_cast<std::size_t>(i);
    const std::int16_t level = (spectrum != nullptr && bin < spectrum->size()) ? (*spectrum)[bin] : kLowestLevel;
    block[2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(level);
    block[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(level) >> 8);
  }
}

void FastSweepSynth::Reset() {
  spectra_.clear();
  reading_ = false;
  lastSegment_ = 0;
}

}  // namespace sim::zr
