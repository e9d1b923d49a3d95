/*
 * Builds FFT windows at the front of a buffer, zeroes the rest and scales by n / sum, so that zero
 * fill costs no level. For n = 8 and zeroPad = 4, four window values summing to 2 are multiplied
 * by 4.
 */
#include "wz/engines/sweep/fft_window.h"

#include <algorithm>
#include <vector>

#include "dsp/window.h"

namespace wz {

void GenFFTWindow(int type, double* w, int n, int zeroPad) {
  std::fill(w, w + n, 0.0);
  const int length = n - zeroPad;
  switch (type) {
    case 1: DSP::GetFlatTopWindow(w, length); break;
    case 2: DSP::GetGaussian6dBWindow(w, 0.1, length); break;
    default: DSP::GetNutallWindow(w, length); break;
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += w[i];
  // An all-zero window stays zero rather than being divided by zero.
  if (sum == 0.0) return;
  const double scale = n / sum;
  for (int i = 0; i < n; ++i) w[i] *= scale;
}

void GenRTFFTWindow(float* w, int n, int zeroPad) {
  std::fill(w, w + n, 0.0f);
  const int length = n - zeroPad;
  // A length below zero would become a huge size_t in the vector below.
  if (length <= 0) return;
  std::vector<double> nuttall(static_cast<size_t>(length));
  DSP::GetNutallWindow(nuttall.data(), length);
  std::copy(nuttall.begin(), nuttall.end(), w);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += w[i];
  if (sum == 0.0f) return;
  const float scale = static_cast<float>(n) / sum;
  for (int i = 0; i < n; ++i) w[i] *= scale;
}

}  // namespace wz
