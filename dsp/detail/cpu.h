#pragma once

// Which hand-written vector kernels the processor runs; not part of the
// public interface. Kernels written with intrinsics keep a plain loop beside
// them and choose per call through these tests (one cached flag each), so a
// build runs on any x86-64 and on other architectures, where both are false.

namespace DSP::detail {

#if defined(__x86_64__) && defined(__GNUC__)
// AVX-512 Foundation; always false in a build configured without the
// AVX-512 kernels (VANTREL_AVX512=OFF).
inline bool HasAvx512() {
#if defined(VANTREL_NO_AVX512)
  return false;
#else
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
#endif
}
// AVX2 with fused multiply-add (x86-64-v3's vector part).
inline bool HasAvx2Fma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
// AVX2 alone.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
inline bool HasAvx512() { return false; }
inline bool HasAvx2Fma() { return false; }
inline bool HasAvx2() { return false; }
#endif

}  // namespace DSP::detail
