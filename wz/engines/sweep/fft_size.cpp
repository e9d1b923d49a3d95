#include "wz/engines/sweep/fft_size.h"

#include <cmath>

#include "wz/core/data/data_block.h"

namespace wz {
namespace {

// The window's noise bandwidth times 80 MHz, by RBW shape: the window length
// that gives the RBW.
double WindowConstant(int32_t shape) {
  switch (shape) {
    case 0: return 161.6e6;    // Nuttall
    case 1: return 301.616e6;  // flat top
    default: return 212e6;     // confined Gaussian
  }
}

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }

void GetFFTSizeInfo(const Settings* settings, int& fftSize, int& zeroFill) {
  const int n = static_cast<int>(WindowConstant(settings->rbwShape) / settings->rbw);
  const int shape = settings->rbwShape;
  // The Gaussian window's skirts need twice the transform to resolve.
  fftSize = NextPowerOfTwo(n) * (shape == 0 || shape == 1 ? 1 : 2);
  zeroFill = fftSize - n;
}

void SolvePPFStep(int* blocks, int* steps) {
  int b = NextPowerOfTwo(*blocks);
  if (b > 32 && 3 * b / 4 > *blocks) b = 3 * b / 4;
  const int s2 = NextPowerOfTwo(*steps);
  while (b * s2 < kBlocksPerPair) b *= 2;
  const int k = b >= kBlocksPerPair ? 1 : kBlocksPerPair / b;
  *steps = (*steps + k - 1) / k * k;
  *blocks = b;
}

}  // namespace wz
