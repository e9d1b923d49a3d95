// A library that plans and runs FFTs through this layer, built like the
// deliverables (hidden symbols, a version script, -Bsymbolic), so that the
// two-library test can load two copies of it: each has its own plan cache and
// cache lock, as zr and yq would in one client. Exports one function.

#include <cmath>
#include <vector>

#include "platform/ne10/ne10_fft.h"

// Makes, runs and releases `rounds` complex and real configurations of lengths
// 16 .. 1024 (the lengths cycle from `first`), checking each transform of a
// unit impulse. Returns the number of wrong results; -1 when a configuration
// could not be made.
extern "C" __attribute__((visibility("default"))) int FftUserPlanAndCheck(int first, int rounds) {
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    const int n = 1 << (4 + (first + round) % 7);
    ne10_fft_cfg_float32_t complex = ne10_fft_alloc_c2c_float32_neon(n);
    ne10_fft_r2c_cfg_float32_t real = ne10_fft_alloc_r2c_float32(n);
    if (!complex || !real) {
      return -1;
    }
    std::vector<ne10_fft_cpx_float32_t> in(static_cast<size_t>(n), {0.0f, 0.0f});
    std::vector<ne10_fft_cpx_float32_t> out(static_cast<size_t>(n));
    std::vector<float> realIn(static_cast<size_t>(n), 0.0f);
    in[0] = {1.0f, 0.0f};
    realIn[0] = 1.0f;
    ne10_fft_c2c_1d_float32_neon(out.data(), in.data(), complex, 0);
    for (const auto& v : out) {
      failures += std::abs(v.r - 1.0f) > 1e-6f || v.i != 0.0f;
    }
    ne10_fft_r2c_1d_float32_neon(out.data(), realIn.data(), real);
    for (int k = 0; k <= n / 2; ++k) {
      failures += std::abs(out[static_cast<size_t>(k)].r - 1.0f) > 1e-6f;
    }
    ne10_fft_destroy_c2c_float32(complex);
    ne10_fft_destroy_r2c_float32(real);
  }
  return failures;
}
