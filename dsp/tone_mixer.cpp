#include "dsp/detail/tone_mixer.h"

#include <algorithm>

#include "dsp/detail/cpu.h"
#include "dsp/detail/tone_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Bit for bit with amToneGen_32fc followed by Mul_32fc: every product and sum
// is rounded on its own as theirs are (this file is built without contracting
// multiplies and adds into fused ones), and the tone follows the same chain
// of rotations (detail/tone_blocks.h). Only the order of independent work
// differs: the anchors' chain is the one serial path, and each group of four
// tone samples is formed and applied to the input beside it in vectors.

namespace DSP::detail {
namespace {

using Steps = ToneSteps<Cplx32f, float>;

// The first min(m, 4) samples of a block; returns the tone's sample 3, the
// first anchor (meaningless when m < 4).
inline Cplx32f MixHead(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first, const Steps& s) {
  out[0] = Rotate(in[0], first);
  Cplx32f tone = first;
  for (int64_t i = 1; i < std::min<int64_t>(m, 4); ++i) {
    tone = Rotate(first, s.r[i]);
    out[i] = Rotate(in[i], tone);
  }
  return tone;
}

// The samples after the last whole group, from the tone's last sample.
inline void MixTail(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f tone, const Steps& s) {
  if (m < 4) return;
  for (int64_t i = m & ~int64_t{3}; i < m; ++i) {
    tone = Rotate(tone, s.r[1]);
    out[i] = Rotate(in[i], tone);
  }
}

void BlockGeneric(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first, const Steps& s) {
  Cplx32f anchor = MixHead(in, out, m, first, s);
  const int64_t groups = ToneGroups(m);
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t at = 4 + 4 * g;
    for (int i = 0; i < 4; ++i) {
      out[at + i] = Rotate(in[at + i], Rotate(anchor, s.r[i + 1]));
    }
    anchor = Rotate(anchor, s.r[4]);
  }
  MixTail(in, out, m, anchor, s);
}

template <typename Block>
void Mix(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase, Block block) {
  const Steps steps(freq);
  ForEachToneBlock<Cplx32f, float>(len, freq, 1.0, phase, [&](int64_t start, int64_t m, Cplx32f first) {
    block(in + start, out + start, m, first, steps);
  });
}

#if defined(__x86_64__)
// Rotate on four complex samples at once, rounding as the scalar form does.
__attribute__((target("avx2"))) inline __m256 Rotate4(__m256 a, __m256 b) {
  const __m256 straight = _mm256_mul_ps(_mm256_moveldup_ps(a), b);
  const __m256 crossed = _mm256_mul_ps(_mm256_movehdup_ps(a), _mm256_permute_ps(b, 0xb1));
  return _mm256_addsub_ps(straight, crossed);
}

__attribute__((target("avx2"))) void BlockAvx2(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first,
                                               const Steps& s) {
  Cplx32f anchor = MixHead(in, out, m, first, s);
  const __m256 steps = _mm256_loadu_ps(&s.r[1].re);  // r^1 .. r^4
  const int64_t groups = ToneGroups(m);
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t at = 4 + 4 * g;
    double pair;
    __builtin_memcpy(&pair, &anchor, sizeof pair);
    const __m256 tone = Rotate4(_mm256_castpd_ps(_mm256_set1_pd(pair)), steps);
    _mm256_storeu_ps(&out[at].re, Rotate4(_mm256_loadu_ps(&in[at].re), tone));
    anchor = Rotate(anchor, s.r[4]);
  }
  MixTail(in, out, m, anchor, s);
}

// Two groups per vector: the anchor chain is the same, the vector work halves.
// (Zero-masked forms with every lane set: g++ 12's unmasked ones start from
// an undefined vector, which its warnings take for an uninitialised one.)
constexpr __mmask16 kAll16 = 0xffff;

__attribute__((target("avx512f"))) inline __m512 Rotate8(__m512 a, __m512 b) {
  const __m512 straight = _mm512_mul_ps(_mm512_maskz_moveldup_ps(kAll16, a), b);
  const __m512 crossed =
      _mm512_mul_ps(_mm512_maskz_movehdup_ps(kAll16, a), _mm512_maskz_permute_ps(kAll16, b, 0xb1));
  // straight ∓ crossed: subtract in the real lanes, add in the imaginary ones.
  return _mm512_mask_sub_ps(_mm512_add_ps(straight, crossed), 0x5555, straight, crossed);
}

__attribute__((target("avx512f"))) void BlockAvx512(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first,
                                                    const Steps& s) {
  Cplx32f anchor = MixHead(in, out, m, first, s);
  const __m256 steps4 = _mm256_loadu_ps(&s.r[1].re);
  const __m256d steps4AsPairs = _mm256_castps_pd(steps4);
  const __m512 steps = _mm512_castpd_ps(_mm512_maskz_insertf64x4(0xff, _mm512_castpd256_pd512(steps4AsPairs), steps4AsPairs, 1));
  const int64_t groups = ToneGroups(m);
  int64_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    const int64_t at = 4 + 4 * g;
    const Cplx32f next = Rotate(anchor, s.r[4]);
    double pair[2];
    __builtin_memcpy(&pair[0], &anchor, sizeof(double));
    __builtin_memcpy(&pair[1], &next, sizeof(double));
    const __m512d anchors = _mm512_maskz_insertf64x4(0xff, _mm512_set1_pd(pair[0]), _mm256_set1_pd(pair[1]), 1);
    const __m512 tone = Rotate8(_mm512_castpd_ps(anchors), steps);
    _mm512_storeu_ps(&out[at].re, Rotate8(_mm512_loadu_ps(&in[at].re), tone));
    anchor = Rotate(next, s.r[4]);
  }
  if (g < groups) {
    const int64_t at = 4 + 4 * g;
    double pair;
    __builtin_memcpy(&pair, &anchor, sizeof pair);
    const __m256 tone = Rotate4(_mm256_castpd_ps(_mm256_set1_pd(pair)), steps4);
    _mm256_storeu_ps(&out[at].re, Rotate4(_mm256_loadu_ps(&in[at].re), tone));
    anchor = Rotate(anchor, s.r[4]);
  }
  MixTail(in, out, m, anchor, s);
}
#endif

}  // namespace

void MixToneGeneric(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase) {
  Mix(in, out, len, freq, phase, BlockGeneric);
}

#if defined(__x86_64__)
void MixToneAvx2(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase) {
  Mix(in, out, len, freq, phase, BlockAvx2);
}

void MixToneAvx512(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase) {
  Mix(in, out, len, freq, phase, BlockAvx512);
}
#endif

void MixTone(const Cplx32f* in, Cplx32f* out, int64_t len, double freq, double* phase) {
#if defined(__x86_64__)
  if (HasAvx512()) return MixToneAvx512(in, out, len, freq, phase);
  if (HasAvx2Fma()) return MixToneAvx2(in, out, len, freq, phase);
#endif
  MixToneGeneric(in, out, len, freq, phase);
}

}  // namespace DSP::detail
