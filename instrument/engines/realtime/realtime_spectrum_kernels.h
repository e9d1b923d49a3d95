#pragma once

// The two per-sample passes around the real-time engines' FFT, each one pass
// over data still in the cache: the unit's counts into windowed floats, and
// the kept bins into power. An AVX2 form runs where the processor has it (a
// plain loop elsewhere, chosen per call from one cached test rather than by a
// load-time resolver, which the ThreadSanitizer build cannot run); both give
// the same floats, since each value is a product or a sum rounded once either
// way.

#include <cstdint>

#include "dsp/types.h"

namespace instrument {

// out[i] = (samples[i].re - offset, samples[i].im - offset) x window[i]: one
// real window value per complex sample, half the bytes of a (w, w) table.
void WindowCounts(const Cplx16s* samples, const float* window, int32_t offset, Cplx32f* out,
                  int count);

// power[i] = re^2 + im^2 of bins[i].
void BinPower(const Cplx32f* bins, float* power, int count);

}  // namespace instrument
