#include "dsp/statistics.h"

#include "dsp/detail/elementwise.h"
#include "dsp/detail/kernel.h"

namespace DSP {
namespace {

using detail::Binary;

double SumInIndexOrder(const double* src, int len) {
  double sum = 0.0;
  for (int i = 0; i < len; ++i) {
    sum += src[i];
  }
  return sum;
}

// Floats summed along 32 lanes (element i goes to lane i mod 32), which the
// vector unit adds side by side instead of waiting on one running sum. Each
// lane adds runs of 8 of its elements in float and carries the run into a
// double: widening every element to double took one conversion per addition
// and held the sum at a third of memcpy's speed, while a run costs one
// conversion per 8 additions. A run of 8 floats rounds 7 times, so the sum
// is off by at most 7 x 2^-24 x the sum of the magnitudes of the elements,
// plus the final rounding to float; the double carries add nothing that
// shows in a float. Rows left over after the last whole run go to the double
// lanes directly, the lanes are then added in a fixed order, and the
// remainder in index order, so the result depends on nothing but the input.
DSP_HOT_KERNEL double SumInLanes(const float* src, int len) {
  constexpr int kLanes = 32;
  constexpr int kRun = 8;
  double lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes * kRun <= len; i += kLanes * kRun) {
    // Starting from zeros rather than the first row keeps the run in
    // registers: GCC copies a first row through the stack.
    float run[kLanes] = {};
    for (int row = 0; row < kRun; ++row) {
      for (int lane = 0; lane < kLanes; ++lane) {
        run[lane] += src[i + row * kLanes + lane];
      }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes[lane] += run[lane];
    }
  }
  for (; i + kLanes <= len; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes[lane] += src[i + lane];
    }
  }
  for (int width = kLanes / 2; width > 0; width /= 2) {
    for (int lane = 0; lane < width; ++lane) {
      lanes[lane] += lanes[lane + width];
    }
  }
  double sum = lanes[0];
  for (; i < len; ++i) {
    sum += src[i];
  }
  return sum;
}

constexpr auto kSmaller = [](auto a, auto b) { return b < a ? b : a; };
constexpr auto kLarger = [](auto a, auto b) { return b > a ? b : a; };

}  // namespace

void Sum_32f(const float* src, int len, float* sum) {
  if (src && sum) {
    *sum = static_cast<float>(SumInLanes(src, len));
  }
}

void Sum_64f(const double* src, int len, double* sum) {
  if (src && sum) {
    *sum = SumInIndexOrder(src, len);
  }
}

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

namespace {

DSP_HOT_KERNEL void AddWeightedMinMaxLoop(const double* __restrict src, double weight, double* __restrict acc,
                                          double* __restrict min, double* __restrict max, int len) {
  const double keep = 1.0 - weight;
  for (int i = 0; i < len; ++i) {
    const double smoothed = acc[i] * keep + src[i] * weight;
    acc[i] = smoothed;
    min[i] = kSmaller(smoothed, min[i]);
    max[i] = kLarger(smoothed, max[i]);
  }
}

// The same step on powers formed from complex values as they are read.
DSP_HOT_KERNEL void PowerAddWeightedMinMaxLoop(const Cplx32f* __restrict src, double weight, double* __restrict acc,
                                               double* __restrict min, double* __restrict max, int len) {
  const double keep = 1.0 - weight;
  for (int i = 0; i < len; ++i) {
    const double re = src[i].re;
    const double im = src[i].im;
    const double smoothed = acc[i] * keep + (re * re + im * im) * weight;
    acc[i] = smoothed;
    min[i] = kSmaller(smoothed, min[i]);
    max[i] = kLarger(smoothed, max[i]);
  }
}

}  // namespace

void MinEvery_32f(const float* a, const float* b, float* dst, int len) {
  detail::WideBinary(a, b, dst, len, kSmaller);
}
void MinEvery_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, kSmaller);
}
void MaxEvery_32f(const float* a, const float* b, float* dst, int len) {
  detail::WideBinary(a, b, dst, len, kLarger);
}
void MaxEvery_64f(const double* a, const double* b, double* dst, int len) {
  Binary(a, b, dst, len, kLarger);
}

void AddWeightedMinMax_64f(const double* src, double weight, double* acc, double* min, double* max, int len) {
  if (detail::Usable(len, src, acc, min, max)) {
    AddWeightedMinMaxLoop(src, weight, acc, min, max, len);
  }
}

void PowerAddWeightedMinMax_32fc64f(const Cplx32f* src, double weight, double* acc, double* min, double* max,
                                    int len) {
  if (detail::Usable(len, src, acc, min, max)) {
    PowerAddWeightedMinMaxLoop(src, weight, acc, min, max, len);
  }
}

}  // namespace DSP
