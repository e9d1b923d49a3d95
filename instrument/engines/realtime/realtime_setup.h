#pragma once

// The plan record of the real-time engines (ten 32-bit fields), written by
// the zr hardware and software plans and the yq plan, read by the engines.

#include <cstdint>

namespace instrument {

struct RealTimeSetup {
  float windowGainDb = 0.0f;  // zr hardware: 20 log10(N / sum of the window); else 0
  float fftGainDb = 0.0f;     // zr hardware: 6.02 log2(N / 2048); else 0
  int32_t fftSize = 0;        // N: 512..16384 zr hardware, 128..65536 host-computed
  int32_t zeroPad = 0;        // N minus the window length
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  // First FFT bin of trace point 0 in the half-swapped spectrum (bin 0 at the
  // low edge of the captured band); zr hardware: modulo 65536.
  int32_t startBin = 0;
  // D, a power of two: FFT bins per trace point and trace points per image
  // column (the yq plan's binsPerPoint).
  int32_t binsPerColumn = 1;
  int32_t startColumn = 0;    // host-computed: startBin / D (yq: startPoint); zr hardware 0
  int32_t fftsPerFrame = 0;   // F, zr hardware: trunc(2 x bin width / 30); else 0 (computed)
};
static_assert(sizeof(RealTimeSetup) == 40);

}  // namespace instrument
