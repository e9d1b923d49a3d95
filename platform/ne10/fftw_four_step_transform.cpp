#include "platform/ne10/fftw_four_step_transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace platform::fftw {
namespace {

// Columns per tile: two cache lines of every row, so that a tile of the
// longest transform (2048 x 16 points) stays within the core's own cache.
constexpr int kTileColumns = 16;
// Rows written out together: one cache line of the output per column.
constexpr int kRowsPerPass = 8;
// Columns of the fine twiddle table; the coarse table has one entry per
// kFineTwiddles columns.
constexpr int kFineTwiddles = 256;
// One cache line more than a row: rows a power of two apart would all fall on
// the same cache sets.
constexpr ptrdiff_t kRowPitch = kFourStepRowLength + 8;

struct Complex {
  float re;
  float im;
};
static_assert(sizeof(Complex) == sizeof(fftwf_complex));

Complex* AsComplex(fftwf_complex* p) { return reinterpret_cast<Complex*>(p); }

inline Complex Times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// e^(sign 2 pi i e / n), computed in double from the exact exponent.
Complex Twiddle(int sign, int64_t exponent, int n) {
  const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(exponent % n) / n;
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// One tile row: points first .. first + kTileColumns of in, weighted, zero
// from `weighted` on (where in may end).
void GatherWeighted(Complex* to, const fftwf_complex* in, const float* weights, ptrdiff_t first, ptrdiff_t weighted) {
  const ptrdiff_t inside = std::clamp<ptrdiff_t>(weighted - first, 0, kTileColumns);
  if (inside > 0) {
    const float* from = &in[first][0];
    const float* weight = weights + 2 * first;
    for (ptrdiff_t j = 0; j < inside; ++j) {
      to[j] = {from[2 * j] * weight[2 * j], from[2 * j + 1] * weight[2 * j + 1]};
    }
  }
  for (ptrdiff_t j = inside; j < kTileColumns; ++j) {
    to[j] = {0.0f, 0.0f};
  }
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

bool ComputedInFourSteps(int n) { return IsPowerOfTwo(n) && n >= kShortestFourStep && n <= kLongestFourStep; }

bool FourStepTransform::Plan(int n, Transform direction) {
  if (!ComputedInFourSteps(n) || direction == Transform::kRealForward) {
    return false;
  }
  n1_ = n / kFourStepRowLength;
  columnPlan_ = SharedPlanSlot({direction, n1_, true, true, kTileColumns}, PlanRequest::kMeasureInBackground);
  rowPlan_ = SharedPlanSlot({direction, kFourStepRowLength, true, true}, PlanRequest::kMeasureInBackground);
  const size_t rows = static_cast<size_t>(n1_);
  scratch_ = FourStepScratchPool::For(n1_, kRowPitch, kTileColumns);
  fineTwiddles_.reset(fftwf_alloc_complex(rows * kFineTwiddles));
  coarseTwiddles_.reset(fftwf_alloc_complex(rows * (kFourStepRowLength / kFineTwiddles)));
  if (!columnPlan_ || !rowPlan_ || !scratch_ || !fineTwiddles_ || !coarseTwiddles_) {
    return false;
  }
  const int sign = direction == Transform::kComplexForward ? FFTW_FORWARD : FFTW_BACKWARD;
  Complex* fine = AsComplex(fineTwiddles_.get());
  Complex* coarse = AsComplex(coarseTwiddles_.get());
  for (int64_t k = 0; k < n1_; ++k) {
    for (int64_t c = 0; c < kFineTwiddles; ++c) {
      fine[k * kFineTwiddles + c] = Twiddle(sign, k * c, n);
    }
    for (int64_t q = 0; q < kFourStepRowLength / kFineTwiddles; ++q) {
      coarse[k * (kFourStepRowLength / kFineTwiddles) + q] = Twiddle(sign, k * q * kFineTwiddles, n);
    }
  }
  return true;
}

bool FourStepTransform::TryExecute(const fftwf_complex* in, fftwf_complex* out) {
  return Run(in, nullptr, 0, out);
}

bool FourStepTransform::TryExecuteWeighted(const fftwf_complex* in, const float* weights, int weighted,
                                           fftwf_complex* out) {
  return Run(in, weights, weighted, out);
}

bool FourStepTransform::Run(const fftwf_complex* in, const float* weights, int weighted, fftwf_complex* out) const {
  const Scratch* scratch = scratch_->Take();
  if (!scratch) {
    return false;
  }
  // The columns read all of in before the rows write out, so in == out is safe.
  TransformColumns(*scratch, in, weights, weighted);
  TransformRowsInto(*scratch, out);
  scratch_->Give(scratch);
  return true;
}

// Input point r n2 + c is row r, column c; after the column transforms, row k
// holds frequency k of every column, times the twiddle e^(-+2 pi i k c / n).
void FourStepTransform::TransformColumns(const Scratch& scratch, const fftwf_complex* in, const float* weights,
                                         int weighted) const {
  const fftwf_plan plan = columnPlan_->load(std::memory_order_acquire);
  Complex* tile = AsComplex(scratch.tile);
  Complex* matrix = AsComplex(scratch.matrix);
  const Complex* fine = AsComplex(fineTwiddles_.get());
  const Complex* coarse = AsComplex(coarseTwiddles_.get());
  constexpr int kCoarsePerRow = kFourStepRowLength / kFineTwiddles;
  for (int c = 0; c < kFourStepRowLength; c += kTileColumns) {
    for (ptrdiff_t r = 0; r < n1_; ++r) {
      const ptrdiff_t first = r * kFourStepRowLength + c;
      if (weights) {
        GatherWeighted(tile + r * kTileColumns, in, weights, first, weighted);
      } else {
        std::memcpy(tile + r * kTileColumns, in + first, sizeof(Complex) * kTileColumns);
      }
    }
    fftwf_execute_dft(plan, scratch.tile, scratch.tile);
    for (ptrdiff_t k = 0; k < n1_; ++k) {
      const Complex step = coarse[k * kCoarsePerRow + c / kFineTwiddles];
      const Complex* twiddle = fine + k * kFineTwiddles + c % kFineTwiddles;
      const Complex* from = tile + k * kTileColumns;
      Complex* to = matrix + k * kRowPitch + c;
      for (int j = 0; j < kTileColumns; ++j) {
        to[j] = Times(from[j], Times(twiddle[j], step));
      }
    }
  }
}

// Row k's transform holds output points k + n1 m: rows are written out as
// columns, kRowsPerPass at a time, a cache line of out per column.
void FourStepTransform::TransformRowsInto(const Scratch& scratch, fftwf_complex* out) const {
  const fftwf_plan plan = rowPlan_->load(std::memory_order_acquire);
  Complex* matrix = AsComplex(scratch.matrix);
  Complex* result = AsComplex(out);
  for (ptrdiff_t k = 0; k < n1_; k += kRowsPerPass) {
    for (ptrdiff_t r = k; r < k + kRowsPerPass; ++r) {
      auto* row = reinterpret_cast<fftwf_complex*>(matrix + r * kRowPitch);
      fftwf_execute_dft(plan, row, row);
    }
    const Complex* rows = matrix + k * kRowPitch;
    for (ptrdiff_t m = 0; m < kFourStepRowLength; ++m) {
      Complex* to = result + k + n1_ * m;
      for (int r = 0; r < kRowsPerPass; ++r) {
        to[r] = rows[r * kRowPitch + m];
      }
    }
  }
}

}  // namespace platform::fftw
