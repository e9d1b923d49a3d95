/*
 * Generates complex tones block by block: ForEachToneBlock supplies each block's first sample and
 * carries the phase, and ToneBlock derives the remaining samples from it with the rotations in
 * ToneSteps. The public functions choose the precision.
 */
#include "dsp/tone.h"

#include <algorithm>

#include "dsp/detail/tone_blocks.h"

namespace {

using DSP::detail::Rotate;

// One block of m samples from its first sample b[0] (detail/tone_blocks.h).
template <typename Sample>
void ToneBlock(Sample* b, int64_t m, const Sample (&r)[5]) {
  const int64_t head = std::min<int64_t>(m, 4);
  for (int64_t i = 1; i < head; ++i) {
    b[i] = Rotate(b[0], r[i]);
  }
  const int64_t whole = m & ~int64_t{3};
  // Samples 3, 7, 11 and so on are anchors, each giving the next four. For m = 10, whole is 8: the
  // anchor at 3 fills 4 to 7, and the loop below chains 8 and 9 from 7.
  for (int64_t a = 3; a + 4 < whole; a += 4) {
    for (int i = 1; i <= 4; ++i) {
      b[a + i] = Rotate(b[a], r[i]);
    }
  }
  // For m below 4, whole is 0 and the loop would read b[-1]; the head has already filled those
  // blocks.
  if (m >= 4) {
    for (int64_t i = whole; i < m; ++i) {
      b[i] = Rotate(b[i - 1], r[1]);
    }
  }
}

template <typename Sample, typename Real>
double GenerateTone(Sample* dst, double freq, double magnitude, double* phase, int64_t len) {
  const DSP::detail::ToneSteps<Sample, Real> steps(freq);
  return DSP::detail::ForEachToneBlock<Sample, Real>(len, freq, magnitude, phase,
                                                     [&](int64_t start, int64_t m, Sample first) {
                                                       dst[start] = first;
                                                       ToneBlock(dst + start, m, steps.r);
                                                     });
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
