#include "dsp/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Samples per block: each block starts from cos/sin of the exact phase.
constexpr int64_t kAnchorSpacing = 1024;

template <typename Sample>
Sample Rotate(const Sample& a, const Sample& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// One block of m samples from the exact phase phi. Samples 0..3 come from
// sample 0 and the powers of r; then four independent chains (each sample 4
// places after its anchor times r^4) that the compiler can interleave; the
// last m mod 4 samples follow one step of r each.
template <typename Sample, typename Real>
void ToneBlock(Sample* b, int64_t m, double phi, double magnitude, const Sample (&r)[5]) {
  b[0] = {static_cast<Real>(magnitude * std::cos(phi)), static_cast<Real>(magnitude * std::sin(phi))};
  const int64_t head = std::min<int64_t>(m, 4);
  for (int64_t i = 1; i < head; ++i) {
    b[i] = Rotate(b[0], r[i]);
  }
  const int64_t whole = m & ~int64_t{3};
  for (int64_t a = 3; a + 4 < whole; a += 4) {
    for (int i = 1; i <= 4; ++i) {
      b[a + i] = Rotate(b[a], r[i]);
    }
  }
  if (m >= 4) {
    for (int64_t i = whole; i < m; ++i) {
      b[i] = Rotate(b[i - 1], r[1]);
    }
  }
}

template <typename Sample, typename Real>
double GenerateTone(Sample* dst, double freq, double magnitude, double* phase, int64_t len) {
  if (len < 1) {
    return *phase;
  }
  const double step = kTwoPi * freq;
  Sample r[5];
  r[0] = {1, 0};
  r[1] = {static_cast<Real>(std::cos(step)), static_cast<Real>(std::sin(step))};
  for (int i = 2; i <= 4; ++i) {
    r[i] = Rotate(r[i - 1], r[1]);
  }
  double phi = *phase;
  for (int64_t start = 0; start < len; start += kAnchorSpacing) {
    const int64_t m = std::min(kAnchorSpacing, len - start);
    ToneBlock<Sample, Real>(dst + start, m, phi, magnitude, r);
    phi = std::fmod(std::fma(step, static_cast<double>(m), phi), kTwoPi);
  }
  *phase = phi;
  return phi;
}

}  // namespace

double amToneGen_32fc(Cplx32f* dst, double freq, double magnitude, double* phase, int64_t len) {
  return GenerateTone<Cplx32f, float>(dst, freq, magnitude, phase, len);
}

namespace DSP {

void Tone_32fc(Cplx32f* dst, int len, float magnitude, float freq, float* phase) {
  if (!dst || !phase) {
    return;
  }
  double widened = *phase;
  amToneGen_32fc(dst, freq, magnitude, &widened, len);
  *phase = static_cast<float>(widened);
}

void Tone_64fc(Cplx64f* dst, int len, double magnitude, double freq, double* phase) {
  if (!dst || !phase) {
    return;
  }
  GenerateTone<Cplx64f, double>(dst, freq, magnitude, phase, len);
}

}  // namespace DSP
