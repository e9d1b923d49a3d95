/*
 * Puts the shared FFTW transforms behind C-callable configurations. Allocation plans everything a
 * configuration needs or returns null, so the transform calls only pick a direction, reinterpret
 * the sample pointers and, for the inverse, scale the output. The caller owns a configuration
 * until it passes it to the matching destroy call.
 */
#include "platform/ne10/ne10_fft.h"

#include <fftw3.h>

#include <cstddef>
#include <new>

#include "platform/ne10/fftw_transforms.h"

static_assert(sizeof(ne10_fft_cpx_float32_t) == sizeof(fftwf_complex),
              "complex samples are handed to FFTW without conversion");

// A configuration only refers to the process's shared plans (the plan cache
// owns them), so releasing one plans nothing and takes no lock.
struct ne10_fft_state_float32_t {
  ne10_int32_t nfft = 0;
  // 1/N, applied after the inverse transform (FFTW computes it undivided).
  float inverseScale = 1.0f;
  platform::fftw::ComplexTransform forward;
  platform::fftw::ComplexTransform inverse;
};

struct ne10_fft_r2c_state_float32_t {
  platform::fftw::RealForwardTransform forward;
};

namespace {

fftwf_complex* AsFftw(ne10_fft_cpx_float32_t* p) { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

extern "C" {

ne10_fft_cfg_float32_t ne10_fft_alloc_c2c_float32_neon(ne10_int32_t nfft) {
  auto* cfg = new (std::nothrow) ne10_fft_state_float32_t;
  // The checks stop at the first failure, so a failed forward plan leaves the inverse unplanned;
  // delete accepts the null of a failed allocation.
  if (!cfg || !cfg->forward.Plan(nfft, platform::fftw::Transform::kComplexForward) ||
      !cfg->inverse.Plan(nfft, platform::fftw::Transform::kComplexInverse)) {
    delete cfg;
    return nullptr;
  }
  cfg->nfft = nfft;
  cfg->inverseScale = 1.0f / static_cast<float>(nfft);
  return cfg;
}

void ne10_fft_c2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                                  ne10_fft_cfg_float32_t cfg, ne10_int32_t inverse_fft) {
  // A null argument, such as a failed allocation's configuration, leaves fout untouched.
  if (!cfg || !fin || !fout) {
    return;
  }
  if (!inverse_fft) {
    cfg->forward.Execute(AsFftw(fin), AsFftw(fout));
    return;
  }
  cfg->inverse.Execute(AsFftw(fin), AsFftw(fout));
  auto* values = reinterpret_cast<float*>(fout);
  const float scale = cfg->inverseScale;
  // Two floats per point, widened before doubling: 2^30 points make 2^31 floats, one more than a
  // 32-bit int holds.
  const ptrdiff_t count = 2 * static_cast<ptrdiff_t>(cfg->nfft);
  for (ptrdiff_t i = 0; i < count; ++i) {
    values[i] *= scale;
  }
}

void ne10_fft_destroy_c2c_float32(ne10_fft_cfg_float32_t cfg) { delete cfg; }

ne10_fft_r2c_cfg_float32_t ne10_fft_alloc_r2c_float32(ne10_int32_t nfft) {
  auto* cfg = new (std::nothrow) ne10_fft_r2c_state_float32_t;
  // No length is kept, since the forward result needs no scaling.
  if (!cfg || !cfg->forward.Plan(nfft)) {
    delete cfg;
    return nullptr;
  }
  return cfg;
}

void ne10_fft_r2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_float32_t* fin,
                                  ne10_fft_r2c_cfg_float32_t cfg) {
  if (!cfg || !fin || !fout) {
    return;
  }
  cfg->forward.Execute(fin, AsFftw(fout));
}

void ne10_fft_destroy_r2c_float32(ne10_fft_r2c_cfg_float32_t cfg) { delete cfg; }

}  // extern "C"
