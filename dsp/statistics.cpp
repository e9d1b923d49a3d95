#include "dsp/statistics.h"

#include "dsp/detail/elementwise.h"

namespace DSP {
namespace {

using detail::Binary;

template <typename T>
double SumInIndexOrder(const T* src, int len) {
  double sum = 0.0;
  for (int i = 0; i < len; ++i) {
    sum += src[i];
  }
  return sum;
}

template <typename T>
void Sum(const T* src, int len, T* sum) {
  if (src && sum) {
    *sum = static_cast<T>(SumInIndexOrder(src, len));
  }
}

constexpr auto kSmaller = [](auto a, auto b) { return b < a ? b : a; };
constexpr auto kLarger = [](auto a, auto b) { return b > a ? b : a; };

}  // namespace

void Sum_32f(const float* src, int len, float* sum) { Sum(src, len, sum); }
void Sum_64f(const double* src, int len, double* sum) { Sum(src, len, sum); }

void Sum_32fc(const Cplx32f* src, int len, Cplx32f* sum) {
  if (!src || !sum) {
    return;
  }
  double re = 0.0;
  double im = 0.0;
  for (int i = 0; i < len; ++i) {
    re += src[i].re;
    im += src[i].im;
  }
  *sum = {static_cast<float>(re), static_cast<float>(im)};
}

void Max_32f(const float* src, int len, float* max) {
  if (!detail::Usable(len, src, max)) {
    return;
  }
  float best = src[0];
  for (int i = 1; i < len; ++i) {
    best = kLarger(best, src[i]);
  }
  *max = best;
}

void MinIndx_32f(const float* src, int len, float* min, int* index) {
  if (!detail::Usable(len, src, min, index)) {
    return;
  }
  int best = 0;
  for (int i = 1; i < len; ++i) {
    if (src[i] < src[best]) {
      best = i;
    }
  }
  *min = src[best];
  *index = best;
}

void MinEvery_32f(const float* a, const float* b, float* dst, int len) {
  Binary(a, b, dst, len, kSmaller);
}
void MinEvery_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, kSmaller);
}
void MaxEvery_32f(const float* a, const float* b, float* dst, int len) {
  Binary(a, b, dst, len, kLarger);
}
void MaxEvery_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, kLarger);
}

}  // namespace DSP
