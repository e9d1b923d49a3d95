#pragma once

// The compiler's vector types that the hand-vectorised kernels are written
// with, and their loads and stores; internal to the library.
//
// Such a kernel compiles to the instruction set of the function its body is
// inlined into: a template over the vector type, inlined into one entry per
// set (a function with a `target` attribute), runs 8-float vectors in the
// AVX2 entry and 16-float ones in the AVX-512 one, with multiplies and adds
// fused where its file allows it; a 32-byte vector in a baseline function
// runs as two SSE halves. Vectors never cross a call boundary (the baseline
// build has no wide registers to pass them in), so every helper here is
// always inlined.

#include <cstddef>
#include <cstring>
#include <utility>

namespace DSP::detail {

typedef float Lanes4f __attribute__((vector_size(16)));
typedef float Lanes8f __attribute__((vector_size(32)));
typedef float Lanes16f __attribute__((vector_size(64)));
typedef double Lanes4d __attribute__((vector_size(32)));

// Lanes of a float vector.
template <typename V>
constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(float));

// Loads and stores of a whole vector at any alignment (sliding windows are
// rarely aligned): p points at lanes' values, or at interleaved complex
// samples, whose parts are lanes in turn.
template <typename V>
__attribute__((always_inline)) inline void LoadLanes(const void* p, V& v) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V>
__attribute__((always_inline)) inline void StoreLanes(const V& v, void* p) {
  std::memcpy(p, &v, sizeof v);
}

// Interleaving the complex samples of kSources vectors, sample by sample:
// the result's sample i is sample i / kSources of vector i mod kSources.
// InterleaveSamples writes vector kK of the result (of kSources vectors).
constexpr int InterleavedSource(int sources, int lanes, int k, int lane) {
  return ((k * lanes + lane) / 2) % sources;
}

constexpr int InterleavedLane(int sources, int lanes, int k, int lane) {
  return 2 * (((k * lanes + lane) / 2) / sources) + lane % 2;
}

// Lane `lane` of result vector k as a shuffle index into vectors `first` and
// first + 1 (0 where it comes from neither).
constexpr int InterleavedPick(int sources, int lanes, int k, int lane, int first) {
  const int source = InterleavedSource(sources, lanes, k, lane);
  const int at = InterleavedLane(sources, lanes, k, lane);
  return source == first ? at : source == first + 1 ? lanes + at : 0;
}

// Two sources take one shuffle, three or four take three.
template <int kK, int kSources, typename V, size_t... L>
__attribute__((always_inline)) inline void InterleaveSamples(const V (&in)[kSources], V& out,
                                                             std::index_sequence<L...>) {
  constexpr int kW = sizeof...(L);
  static_assert(kSources >= 2 && kSources <= 4);
  const V low = __builtin_shufflevector(in[0], in[1], InterleavedPick(kSources, kW, kK, L, 0)...);
  if constexpr (kSources == 2) {
    out = low;
  } else {
    const V high = __builtin_shufflevector(in[2], in[kSources - 1], InterleavedPick(kSources, kW, kK, L, 2)...);
    out = __builtin_shufflevector(
        low, high,
        (InterleavedSource(kSources, kW, kK, L) < 2 ? static_cast<int>(L) : kW + static_cast<int>(L))...);
  }
}

template <int kK, int kSources, typename V>
__attribute__((always_inline)) inline void InterleaveSamples(const V (&in)[kSources], V& out) {
  InterleaveSamples<kK>(in, out, std::make_index_sequence<kLaneCount<V>>{});
}

// Keeps v in a register: the compiler would otherwise fold a load that
// several operations share into each of them, repeating the load. clang
// checks the constraint against this function's instruction sets rather than
// those of the kernel it is inlined into, and refuses a 512-bit operand: its
// builds (the sanitizer tree) go without the hint, which costs only speed.
template <typename V>
__attribute__((always_inline)) inline void KeepInRegister([[maybe_unused]] V& v) {
#if !defined(__clang__)
  asm("" : "+v"(v));
#endif
}

}  // namespace DSP::detail
