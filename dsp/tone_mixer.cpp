#include "dsp/detail/tone_mixer.h"

#include <algorithm>

#include "dsp/detail/cpu.h"
#include "dsp/detail/simd_lanes.h"
#include "dsp/detail/tone_blocks.h"

#include <utility>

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

// The AVX-512 version's body (detail/simd_lanes.h): two groups of four
// samples per 16-float vector, and a last group alone in an 8-float one.
template <typename V>
constexpr int kMixGroupsPerVector = kLaneCount<V> / kLaneCount<Lanes8f>;

// Rotate on every complex pair of lanes, rounding as the scalar form does:
// re = a.re·b.re − a.im·b.im, im = a.re·b.im + a.im·b.re.
template <typename V, size_t... I>
__attribute__((always_inline)) inline void RotateLanes(const V& a, const V& b, V& out, std::index_sequence<I...>) {
  constexpr size_t kLanes = sizeof...(I);
  const V straight = __builtin_shufflevector(a, a, (I & ~size_t{1})...) * b;
  const V crossed = __builtin_shufflevector(a, a, (I | 1)...) * __builtin_shufflevector(b, b, (I ^ 1)...);
  const V difference = straight - crossed;
  const V sum = straight + crossed;
  out = __builtin_shufflevector(difference, sum, ((I & 1) ? I + kLanes : I)...);
}

template <typename V>
__attribute__((always_inline)) inline void RotateLanes(const V& a, const V& b, V& out) {
  RotateLanes(a, b, out, std::make_index_sequence<kLaneCount<V>>{});
}

// The groups at `at` whose anchors start with `anchor`: each group's tone is
// its anchor times r^1..r^4, applied to the input beside it. Leaves in
// anchor the next group's.
template <typename V>
__attribute__((always_inline)) inline void MixGroups(const Cplx32f* in, Cplx32f* out, int64_t at, Cplx32f& anchor,
                                                     const V& steps, const Steps& s) {
  constexpr int kGroups = kMixGroupsPerVector<V>;
  Cplx32f anchors[4 * kGroups];
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < 4; ++i) anchors[4 * g + i] = anchor;
    anchor = Rotate(anchor, s.r[4]);
  }
  V anchorLanes, tone, input, mixed;
  LoadLanes(anchors, anchorLanes);
  RotateLanes(anchorLanes, steps, tone);
  LoadLanes(&in[at], input);
  RotateLanes(input, tone, mixed);
  StoreLanes(mixed, &out[at]);
}

// The whole block: as many groups per vector as V holds, then a last group
// alone when the count is odd.
template <typename V>
__attribute__((always_inline)) inline void BlockVectors(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first,
                                                        const Steps& s) {
  constexpr int kGroups = kMixGroupsPerVector<V>;
  Cplx32f anchor = MixHead(in, out, m, first, s);
  Cplx32f stepLanes[4 * kGroups];
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < 4; ++i) stepLanes[4 * g + i] = s.r[i + 1];
  }
  V steps;
  LoadLanes(stepLanes, steps);
  const int64_t groups = ToneGroups(m);
  int64_t g = 0;
  for (; g + kGroups <= groups; g += kGroups) {
    MixGroups(in, out, 4 + 4 * g, anchor, steps, s);
  }
  if constexpr (kGroups > 1) {
    if (g < groups) {
      Lanes8f steps4;
      LoadLanes(stepLanes, steps4);
      MixGroups(in, out, 4 + 4 * g, anchor, steps4, s);
    }
  }
  MixTail(in, out, m, anchor, s);
}

#if defined(__x86_64__)
// One group of four per vector, in intrinsics: the generic lane form spent
// six shuffles and a blend on each complex multiply and went through memory
// for the anchors, and ran at a quarter of the speed that the anchors' chain
// allows. Here each multiply is two products and one add-subtract (the
// subtract in the real lanes, the add in the imaginary ones, each rounded on
// its own as Rotate's are); the steps' swapped copy is made once, and the
// anchor reaches the vector by two broadcasts.
__attribute__((target("avx2"))) void BlockAvx2(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first,
                                               const Steps& s) {
  Cplx32f anchor = MixHead(in, out, m, first, s);
  const __m256 steps = _mm256_setr_ps(s.r[1].re, s.r[1].im, s.r[2].re, s.r[2].im, s.r[3].re, s.r[3].im, s.r[4].re,
                                      s.r[4].im);
  const __m256 stepsSwapped = _mm256_permute_ps(steps, 0xb1);
  const int64_t groups = ToneGroups(m);
  const float* from = reinterpret_cast<const float*>(in);
  float* to = reinterpret_cast<float*>(out);
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t at = 8 + 8 * g;  // floats
    // tone = anchor × r^1..r^4.
    const __m256 tone = _mm256_addsub_ps(_mm256_mul_ps(_mm256_set1_ps(anchor.re), steps),
                                         _mm256_mul_ps(_mm256_set1_ps(anchor.im), stepsSwapped));
    // out = in × tone.
    const __m256 x = _mm256_loadu_ps(from + at);
    const __m256 mixed = _mm256_addsub_ps(_mm256_mul_ps(_mm256_moveldup_ps(x), tone),
                                          _mm256_mul_ps(_mm256_movehdup_ps(x), _mm256_permute_ps(tone, 0xb1)));
    _mm256_storeu_ps(to + at, mixed);
    anchor = Rotate(anchor, s.r[4]);
  }
  MixTail(in, out, m, anchor, s);
}

__attribute__((target("avx512f"))) void BlockAvx512(const Cplx32f* in, Cplx32f* out, int64_t m, Cplx32f first,
                                                    const Steps& s) {
  BlockVectors<Lanes16f>(in, out, m, first, s);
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
