#pragma once

// In a build without the AVX-512 kernels (VANTREL_AVX512=OFF), which measures
// what a host with AVX2 alone runs, VOLK's reference kernels are held to the
// same instruction sets; otherwise its dispatcher would pick its AVX-512
// kernels on this machine, and a ratio would compare ours on AVX2 with VOLK's
// on AVX-512. VOLK reads per-kernel choices from <VOLK_CONFIGPATH>/volk/
// volk_config when its first kernel runs: for each kernel that has an AVX-512
// implementation, the file names the one VOLK would have run without it (the
// newest instruction set the processor has, of the right alignment).

#include <volk/volk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace bench {

struct VolkKernel {
  const char* name;
  volk_func_desc_t desc;
};
#define BENCH_VOLK_KERNEL(kernel) ::bench::VolkKernel{#kernel, kernel##_get_func_desc()}

// The implementation of desc with the newest instruction set below AVX-512,
// for aligned buffers (prefix "a_") or not. VOLK's dependency masks grow with
// the instruction set; a processor with AVX-512 runs every one below it.
inline std::string BestBelowAvx512(const volk_func_desc_t& desc, bool aligned) {
  std::string best = "generic";
  int bestDeps = -1;
  for (size_t i = 0; i < desc.n_impls; ++i) {
    const std::string name = desc.impl_names[i];
    const int deps = desc.impl_deps[i];
    const bool needsAligned = desc.impl_alignment[i] != 0;
    if (name.find("avx512") != std::string::npos || (needsAligned && !aligned)) continue;
    // Of two with the same instruction set, the one for aligned buffers.
    if (deps > bestDeps || (deps == bestDeps && needsAligned)) {
      best = name;
      bestDeps = deps;
    }
  }
  return best;
}

// Call before the first VOLK kernel runs; does nothing in a build with the
// AVX-512 kernels or on a processor without AVX-512, where VOLK's own choice
// is already below it.
inline void HoldVolkBelowAvx512([[maybe_unused]] std::initializer_list<VolkKernel> kernels) {
#if defined(VANTREL_NO_AVX512)
  if (!__builtin_cpu_supports("avx512f")) return;
  // One fixed folder: every run writes the same choices for this machine.
  const auto folder = std::filesystem::temp_directory_path() / "bench_volk_below_avx512";
  std::filesystem::create_directories(folder / "volk");
  std::ofstream config(folder / "volk" / "volk_config");
  for (const auto& k : kernels) {
    bool hasAvx512 = false;
    for (size_t i = 0; i < k.desc.n_impls; ++i) hasAvx512 |= std::strstr(k.desc.impl_names[i], "avx512") != nullptr;
    if (hasAvx512) {
      config << k.name << ' ' << BestBelowAvx512(k.desc, true) << ' ' << BestBelowAvx512(k.desc, false) << '\n';
    }
  }
  ::setenv("VOLK_CONFIGPATH", folder.c_str(), 1);
#endif
}

}  // namespace bench
