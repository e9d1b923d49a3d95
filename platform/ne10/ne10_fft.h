#pragma once

// The Ne10 single-precision FFT calls that the signal-processing library makes,
// with the semantics it relies on, implemented over FFTW (this machine has no
// Ne10). Only what we call is declared.
//
// Conventions (forward X[k] = sum x[n] e^(-j 2 pi n k / N)):
// - complex-to-complex forward: not divided by N;
// - complex-to-complex inverse: divided by N;
// - real-to-complex forward: bins 0 .. N/2 (N/2 + 1 values), not divided by N.
// N may be any length from 1 to 2^30; the library uses powers of two.
//
// Plans: a configuration uses the process's shared plans (fftw_plan_cache.h),
// measured for SIMD-aligned buffers. Allocation may block for as long as FFTW
// takes to measure a length this process has not planned yet; destruction
// only frees the configuration. The transform calls take no lock, allocate
// nothing and may run concurrently on different configurations (or on one
// configuration with different buffers).

#include <cstdint>

extern "C" {

typedef float ne10_float32_t;
typedef int32_t ne10_int32_t;

typedef struct {
  ne10_float32_t r;
  ne10_float32_t i;
} ne10_fft_cpx_float32_t;

// Opaque configurations: a set of FFTW plans of one length.
typedef struct ne10_fft_state_float32_t ne10_fft_state_float32_t;
typedef ne10_fft_state_float32_t* ne10_fft_cfg_float32_t;
typedef struct ne10_fft_r2c_state_float32_t ne10_fft_r2c_state_float32_t;
typedef ne10_fft_r2c_state_float32_t* ne10_fft_r2c_cfg_float32_t;

// Complex transform of nfft points. Null when nfft is outside 1 .. 2^30 or the
// plans cannot be made (out of memory).
ne10_fft_cfg_float32_t ne10_fft_alloc_c2c_float32_neon(ne10_int32_t nfft);

// fout = DFT of fin (inverse_fft 0) or inverse DFT divided by nfft (inverse_fft
// nonzero). fin is preserved when it differs from fout; fin == fout transforms
// in place. Other overlaps are not allowed. Any alignment is accepted; buffers
// aligned as FFTW prefers run its fastest plan.
void ne10_fft_c2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                                  ne10_fft_cfg_float32_t cfg, ne10_int32_t inverse_fft);

// Releases a configuration; null is allowed.
void ne10_fft_destroy_c2c_float32(ne10_fft_cfg_float32_t cfg);

// Real transform of nfft points; null as for the complex allocation.
ne10_fft_r2c_cfg_float32_t ne10_fft_alloc_r2c_float32(ne10_int32_t nfft);

// fout[0 .. nfft/2] = bins 0 .. nfft/2 of the DFT of the nfft reals of fin,
// which is preserved. fin and fout must not overlap.
void ne10_fft_r2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_float32_t* fin,
                                  ne10_fft_r2c_cfg_float32_t cfg);

// Releases a configuration; null is allowed.
void ne10_fft_destroy_r2c_float32(ne10_fft_r2c_cfg_float32_t cfg);

}  // extern "C"
