/*
 * Decodes synthesizer words and IF codes into receiver state, then turns input tones into I/Q
 * bytes from that state. Render reads the LO, the nominal IF and the gain once per call, so
 * setting changes take effect between calls, and time_ carries the tone phase from one call to the
 * next. Until LoHz gives a non-zero value the tones are dropped and only noise, if on, remains.
 */
#include "sim/kq/signal_path.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sim::kq {
namespace {

constexpr double kReferenceHz = 10e6;
constexpr double kFirstLOHz[4] = {7.80e9, 7.84e9, 8.76e9, 8.80e9};
// The IF filter passes this fraction of the sample rate around its centre.
constexpr double kPassbandFraction = 0.45;

// The chip's fixed settings around the fields the host changes.
constexpr std::uint32_t kR1Fixed = 0x08008001u;
constexpr std::uint32_t kR1ModulusMask = 0xFFFu << 3;
constexpr std::uint32_t kR2LowNoise = 0x00004C42u;
constexpr std::uint32_t kR4Fixed = 0x008641BCu;
constexpr std::uint32_t kR4DividerMask = 0x7u << 20;

// Full scale 1.0 becomes 32767. The clamp must come before the cast, since converting an
// out-of-range double to int16 is undefined.
std::int16_t Quantize(double v) {
  const double scaled = std::round(v * 32767.0);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

bool SignalPath::TakeRegisterWord(std::uint32_t word) {
  switch (word & 7u) {
    case 0:
      integer_ = static_cast<int>(word >> 15 & 0xFFFFu);
      fraction_ = static_cast<int>(word >> 3 & 0xFFFu);
      // Hands the LO back to the registers: a step or direct frequency set earlier would otherwise
      // keep overriding them in LoHz.
      stepLoHz_ = 0.0;
      return true;
    case 1:
      if ((word & ~kR1ModulusMask) != kR1Fixed) return false;
      modulus_ = static_cast<int>(word >> 3 & 0xFFFu);
      return modulus_ >= 2;
    case 2:
      return word == kR2LowNoise;
    case 4:
      if ((word & ~kR4DividerMask) != kR4Fixed) return false;
      dividerExp_ = static_cast<int>(word >> 20 & 7u);
      return true;
    default:
      return false;
  }
}

void SignalPath::SetIFCode(int code) {
  if (!kq30_) {
    ifIndex_ = code;
    bandCode_ = 0;
    return;
  }
  // Code 26 gives (26 - 8) / 16 = IF 1 and remainder 2, band 2.
  ifIndex_ = (code - 8) / 16;
  bandCode_ = (code - 8) % 16;
}

void SignalPath::SetLOStep(int step) { stepLoHz_ = step * 200e3; }

double SignalPath::LoHz() const {
  if (stepLoHz_ > 0.0) return stepLoHz_;
  if (integer_ < 0 || modulus_ < 2) return 0.0;
  // The cast keeps the fraction: integer 100, fraction 1, modulus 4 give 1002.5 MHz. With divider
  // exponent 1, path 4 yields 501.25 MHz and path 2 divides by 2^6, about 15.66 MHz.
  const double vco = kReferenceHz * (integer_ + static_cast<double>(fraction_) / modulus_);
  if (pathCode_ == 4) return vco / std::ldexp(1.0, dividerExp_);
  // The low-band path divides by 8 after the synthesizer, then by 2^code.
  return vco / std::ldexp(1.0, dividerExp_ + 3 + pathCode_);
}

double SignalPath::IFNominal() const {
  if (ifIndex_ == 1) return alternateClock_ ? 2.8125e6 : 2916666.666666667;
  return alternateClock_ ? 10.6875e6 : 10694444.44444444;
}

double SignalPath::MixerInput(double hz) const {
  if (!kq30_ || bandCode_ < 2) return hz;
  const double firstLO = kFirstLOHz[firstLOPath_ & 3];
  // Band 2 has the first LO above the input, which inverts the spectrum; higher bands have it
  // below and keep the order.
  return bandCode_ == 2 ? firstLO - hz : hz - firstLO;
}

void SignalPath::Render(const std::vector<Tone>& tones, int n, std::vector<std::uint8_t>& out) {
  const double fs = SampleRate();
  const double lo = LoHz();
  // Attenuator steps are 10 dB on the KQ30, else 5 dB: index 2 scales amplitudes by 0.1 or about
  // 0.316.
  const double gain = std::pow(10.0, -attenIndex_ * (kq30_ ? 10.0 : 5.0) / 20.0);
  struct Line {
    double hz;
    double amplitude;
    const Tone* tone;
  };
  std::vector<Line> lines;
  for (const Tone& tone : tones) {
    const double offset = IFNominal() - std::fabs(MixerInput(tone.hz) - lo);
    // Only the carrier is tested, so modulation sidebands are not filtered. At the normal clock
    // without decimation the limit is 218750 Hz either side.
    if (lo > 0.0 && std::fabs(offset) < kPassbandFraction * fs) lines.push_back({offset, tone.amplitude * gain, &tone});
  }
  // A constant noise density: decimating by D keeps 1/D of the power.
  const double noiseAmplitude = noise_.RmsAmplitude() / std::sqrt(static_cast<double>(decimation_));
  for (int i = 0; i < n; ++i) {
    double re = 0.0;
    double im = 0.0;
    if (noise_.On()) {
      const std::complex<double> noise = noise_.NextUnit() * noiseAmplitude;
      re = noise.real();
      im = noise.imag();
    }
    for (const Line& line : lines) {
      const Tone& tone = *line.tone;
      double phase = 2.0 * std::numbers::pi * line.hz * time_;
      double amplitude = line.amplitude;
      if (tone.modulationHz > 0.0) {
        const double modulation = 2.0 * std::numbers::pi * tone.modulationHz * time_;
        amplitude *= 1.0 + tone.amDepth * std::cos(modulation);
        // Integrating the frequency swing gives a peak phase of deviation over rate: 5000 Hz at
        // 1000 Hz is 5 radians. The check above also prevents a division by zero.
        phase += tone.fmDeviationHz / tone.modulationHz * std::sin(modulation);
      }
      re += amplitude * std::cos(phase);
      im += amplitude * std::sin(phase);
    }
    time_ += 1.0 / fs;
    // The alternate sample clock delivers the IF 0 channel mirrored.
    if (alternateClock_ && ifIndex_ == 0) im = -im;
    for (const std::int16_t v : {Quantize(re), Quantize(im)}) {
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
}

}  // namespace sim::kq
