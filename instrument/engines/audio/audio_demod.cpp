#include "instrument/engines/audio/audio_demod.h"

#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "dsp/complex.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"

namespace instrument {

namespace {

constexpr const char* kSource = "audio_demod";

// Gain levels start (and restart) at the single-precision 0.1.
constexpr double kInitialLevel = static_cast<double>(0.1f);
// AM: the average of the envelope over about 64000 samples.
constexpr double kAMCoefficient = 0.9999843751325798;
// Sideband: the release of the peak follower, about 100000 samples.
constexpr double kSSBCoefficient = 0.9999900000567263;
// Sideband, envelope mean: about 31250 samples.
constexpr double kSSBMeanCoefficient = 0.9999680005335188;
// FM: radians per sample times this over the IF bandwidth (Hz).
constexpr double kFMScaleHz = 160000.0;

double RestartIfNotFinite(double level) { return std::isfinite(level) ? level : kInitialLevel; }

// The sideband filter's taps: the centre tap delays the imaginary input,
// and -j times the Hilbert transformer (2 / (pi n) at odd distances n from
// the centre, 0 at even ones, tapered by a Blackman window) turns the
// sideband's real part, carried in the imaginary input, into the real output.
std::vector<Cplx32f> SidebandTaps() {
  std::vector<double> hilbert(AudioDemodulator::kHilbertTaps, 0.0);
  for (int i = 0; i < AudioDemodulator::kHilbertTaps; i += 2) {
    hilbert[static_cast<size_t>(i)] = (2.0 / std::numbers::pi) / (i - AudioDemodulator::kHilbertDelay);
  }
  DSP::WinBlackmanStd_64f_I(hilbert.data(), AudioDemodulator::kHilbertTaps);
  std::vector<Cplx32f> taps(hilbert.size());
  for (size_t i = 0; i < hilbert.size(); ++i) taps[i] = {0.0f, static_cast<float>(-hilbert[i])};
  taps[AudioDemodulator::kHilbertDelay].re = 1.0f;
  return taps;
}

}  // namespace

AudioDemodulator::AudioDemodulator(int blockLength, double deemphasisCutoff, SidebandLevel sidebandLevel)
    : blockLength_(blockLength), sidebandLevel_(sidebandLevel), amLevel_(kInitialLevel), ssbLevel_(kInitialLevel) {
  ALWAYS_ASSERT(kSource, blockLength >= kHilbertDelay);
  SetDeemphasis(deemphasisCutoff);
  const std::vector<Cplx32f> taps = SidebandTaps();
  sideband_.SetTaps(taps.data(), kHilbertTaps);
  sidebandWork_.resize(blockLength);
  if (sidebandWork_.capacity == 0) throw std::bad_alloc();
}

bool AudioDemodulator::UsableIFBandwidth(double ifBandwidthHz) {
  constexpr double kLargestStep = std::numbers::pi * kFMScaleHz;
  constexpr double kFilterRoom = 0x1p16;
  return ifBandwidthHz > 0.0 && kLargestStep / ifBandwidthHz <= std::numeric_limits<float>::max() / kFilterRoom;
}

void AudioDemodulator::SetDeemphasis(double deemphasisCutoff) {
  deemphasis_.SetTaps(deemphasisCutoff, 0.2, 1, DSP::IIR_32f::Lowpass);
}

void AudioDemodulator::DemodAM(const Cplx32f* in, float* out) {
  DSP::Magnitude_32fc(in, out, blockLength_);
  double level = amLevel_;
  for (int i = 0; i < blockLength_; ++i) {
    const double m = out[i];
    level = kAMCoefficient * level + (1.0 - kAMCoefficient) * m;
    out[i] = static_cast<float>((m - level) / level);
  }
  amLevel_ = RestartIfNotFinite(level);
}

void AudioDemodulator::DemodFM(const Cplx32f* in, float* out, double ifBandwidthHz) {
  const auto scale = static_cast<float>(kFMScaleHz / ifBandwidthHz);
  constexpr double kPi = std::numbers::pi;
  DSP::Phase_32fc(in, out, blockLength_);
  float previous = lastPhase_;
  for (int i = 0; i < blockLength_; ++i) {
    const float phase = out[i];
    // Wrapped against pi in double: float(pi) lies above pi, and a step of
    // that size compared in single precision would keep its sign.
    double d = phase - previous;
    if (d > kPi) {
      d -= 2.0 * kPi;
    } else if (d < -kPi) {
      d += 2.0 * kPi;
    }
    out[i] = static_cast<float>(d) * scale;
    previous = phase;
  }
  lastPhase_ = previous;
  deemphasis_.Filter_I(out, blockLength_);
}

void AudioDemodulator::DemodSSB(const Cplx32f* in, float* out, bool upper) {
  DSP::Magnitude_32fc(in, out, blockLength_);
  double level = ssbLevel_;
  if (sidebandLevel_ == SidebandLevel::kPeakFollower) {
    for (int i = 0; i < blockLength_; ++i) {
      const double v = 2.0 * out[i];
      level = v <= level ? kSSBCoefficient * level + (1.0 - kSSBCoefficient) * v : v;
    }
  } else {
    for (int i = 0; i < blockLength_; ++i) {
      level = kSSBMeanCoefficient * level + (1.0 - kSSBMeanCoefficient) * out[i];
    }
  }
  ssbLevel_ = RestartIfNotFinite(level);
  const double gain = ssbLevel_;

  Cplx32f* work = sidebandWork_.mem;
  const float sign = upper ? 1.0f : -1.0f;
  for (int i = 0; i < blockLength_; ++i) work[i] = {in[i].im, sign * in[i].re};
  sideband_.Filter(work, work, blockLength_);
  for (int i = 0; i < blockLength_; ++i) out[i] = static_cast<float>(work[i].re / gain);
}

}  // namespace instrument
