/*
 * Filters real samples in direct form, one dot product per output. Until SetTaps succeeds, input
 * is copied through; afterwards the delay line carries history from one Filter call to the next.
 */
#include <cstring>

#include "dsp/filter_fir.h"
#include "dsp/filter_kernels.h"

namespace DSP {

namespace detail {

namespace {

float Dot(const float* a, const float* b, int n) { return Dot_32f(a, b, n); }
double Dot(const double* a, const double* b, int n) { return Dot_64f(a, b, n); }

}  // namespace

template <typename T>
void RealFir<T>::SetTaps(const T* taps, int len) {
  // A rejected call leaves the previous taps and history in force.
  if (!taps || len < 1) {
    return;
  }
  taps_.assign(taps, taps + len);
  reversed_.resize(len);
  for (int k = 0; k < len; ++k) {
    // With three taps, h[0] lands at index 2, against the window's newest input.
    reversed_.mem[k] = taps[len - 1 - k];
  }
  line_.Reset(len);
}

template <typename T>
void RealFir<T>::Filter(const T* in, T* out, int len) {
  if (!in || !out || len < 1) {
    return;
  }
  if (taps_.empty()) {
    std::memmove(out, in, sizeof(T) * static_cast<size_t>(len));
    return;
  }
  const T* reversed = reversed_.mem;
  const int count = static_cast<int>(taps_.size());
  line_.Run(in, len, out, 0, 1, [=](const T* window) { return Dot(reversed, window, count); });
}

// The member bodies are defined only here, so another sample type needs its own instantiation to
// link.
template class RealFir<float>;
template class RealFir<double>;

}  // namespace detail

void FIR_32f::SetTaps(const float* taps, int len) { fir_.SetTaps(taps, len); }

int FIR_32f::Filter(float* in, float* out, int len) {
  fir_.Filter(in, out, len);
  return 1;
}

void FIR_64f::SetTaps(const double* taps, int len) { fir_.SetTaps(taps, len); }

int FIR_64f::Filter(double* in, double* out, int len) {
  fir_.Filter(in, out, len);
  return 1;
}

}  // namespace DSP
