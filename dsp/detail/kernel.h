#pragma once

// Conventions shared by the implementation of the vector primitives; not part
// of the public interface.

#include <cstdint>

#include "platform/sanitizers.h"

// Per-sample kernels that every stream runs through get an AVX2 build beside
// the baseline x86-64 one; the loader picks one per process, so callers need
// no dispatch of their own. Other architectures build the plain loop only, and
// so does the ThreadSanitizer build: the loader runs the clone resolvers before
// the sanitizer's runtime is up, which crashes the process at load.
//
// DSP_FMA_KERNEL builds AVX-512 and AVX2 versions that fuse multiplies and
// adds, for polynomial kernels whose tests bound their error in units of the
// last place rather than fix it bit for bit: the fused forms round once
// where the baseline rounds twice, so results may differ by such a unit
// between processors, and the chains of dependent operations halve.
//
// DSP_STORE_BOUND_KERNEL adds an AVX-512 build for passes that do little more
// than stream floats through one multiply: they run at one vector store per
// cycle, so 512-bit stores halve them. Kept to those passes: elsewhere the
// wider vectors gain little and may lower the clock on some processors.
//
// Only g++ clones. clang 14 (the sanitizer trees' compiler) does not clone a
// function that a header declared first: it compiles one function for the
// first target of the list, so an AVX-512 instruction ran on every processor
// and stopped the process with an illegal instruction where AVX-512 is
// missing. clang builds the plain loops, which it vectorises for the baseline.
//
// A build without the AVX-512 kernels (VANTREL_NO_AVX512) leaves those clones
// out, so that the loader picks the AVX2 ones as on a host without AVX-512.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(VANTREL_THREAD_SANITIZER)
#define DSP_HOT_KERNEL __attribute__((target_clones("avx2", "default")))
#if defined(VANTREL_NO_AVX512)
#define DSP_STORE_BOUND_KERNEL __attribute__((target_clones("avx2", "default")))
#define DSP_FMA_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define DSP_STORE_BOUND_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#define DSP_FMA_KERNEL __attribute__((target_clones("avx512f", "arch=x86-64-v3", "default")))
#endif
#else
#define DSP_HOT_KERNEL
#define DSP_STORE_BOUND_KERNEL
#define DSP_FMA_KERNEL
#endif

// Aliasing: element-wise members accept a destination identical to a source,
// so their loops take plain pointers and the compiler vectorises behind one
// overlap test per call (an identical pointer passes it). __restrict is kept
// for loops whose arrays can never coincide (copies, type conversions), where
// a write through one pointer and a read through the other would be undefined.

namespace DSP::detail {

// The family's guard: a primitive does nothing when any pointer argument is
// null or the length is below 1.
template <typename... Pointers>
constexpr bool Usable(int len, const Pointers*... pointers) {
  return len >= 1 && ((pointers != nullptr) && ...);
}

// Complex arrays processed as interleaved scalars: 2n values, counted in 64
// bits so that a length near INT_MAX does not overflow.
constexpr int64_t ScalarCount(int complexLen) { return int64_t{complexLen} * 2; }

}  // namespace DSP::detail
