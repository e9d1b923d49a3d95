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

#include <cstring>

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

// Keeps v in a register: the compiler would otherwise fold a load that
// several operations share into each of them, repeating the load.
template <typename V>
__attribute__((always_inline)) inline void KeepInRegister(V& v) {
  asm("" : "+v"(v));
}

}  // namespace DSP::detail
