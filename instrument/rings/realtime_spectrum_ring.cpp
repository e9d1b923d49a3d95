/*
 * Allocates the ring's one buffer at construction, turning a vector left without capacity into
 * std::bad_alloc.
 */
#include "instrument/rings/realtime_spectrum_ring.h"

#include <new>

RealTimeSpectrumRing::RealTimeSpectrumRing(int slots, int points) : slots_(slots), points_(points) {
  spectra_.resize(static_cast<int64_t>(slots) * points);
  if (spectra_.capacity == 0) throw std::bad_alloc();
}
