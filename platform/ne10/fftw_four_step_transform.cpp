#include "platform/ne10/fftw_four_step_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <system_error>

namespace platform::fftw {
namespace {

// A tile's bytes: small enough to stay in the core's own cache beside the
// next tile's rows as they are fetched, large enough that each row of it is a
// run of cache lines the memory streams (tiles of two lines a row left it
// waiting on single lines a row apart). Columns per tile: a power of two from
// kFewestTileColumns (two cache lines a row) to kMostTileColumns.
constexpr ptrdiff_t kTileBytes = 64 << 10;
constexpr int kFewestTileColumns = 16;
constexpr int kMostTileColumns = 128;
// Rows written out together: one cache line of the output per column.
constexpr int kRowsPerPass = 8;
// Columns of the fine twiddle table; the coarse table has one entry per
// kFineTwiddles columns.
constexpr int kFineTwiddles = 256;
// One cache line more than a row: rows a power of two apart would all fall on
// the same cache sets.
constexpr ptrdiff_t kRowPitch = kFourStepRowLength + 8;
// The same for a group's rows of powers: one cache line more than a row.
constexpr ptrdiff_t kPowerPitch = kFourStepRowLength + 16;
// A tile's fine twiddles are consecutive entries of one row of the table.
static_assert(kFineTwiddles % kMostTileColumns == 0);

using four_step::Complex;
static_assert(sizeof(Complex) == sizeof(fftwf_complex));
static_assert(kShortestFourStep / kFourStepRowLength >= four_step::kPowerRows, "a power write-out takes whole rows");

Complex* AsComplex(fftwf_complex* p) { return reinterpret_cast<Complex*>(p); }
const Complex* AsComplex(const fftwf_complex* p) { return reinterpret_cast<const Complex*>(p); }

// e^(sign 2 pi i e / n), computed in double from the exact exponent.
Complex Twiddle(int sign, int64_t exponent, int n) {
  const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(exponent % n) / n;
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// Points of a cache line.
constexpr int kLinePoints = 64 / sizeof(Complex);

int TileColumns(int n1) {
  const auto columns = static_cast<unsigned>(kTileBytes / (static_cast<ptrdiff_t>(n1) * sizeof(Complex)));
  return std::clamp(static_cast<int>(std::bit_floor(columns)), kFewestTileColumns, kMostTileColumns);
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

bool ComputedInFourSteps(int n) { return IsPowerOfTwo(n) && n >= kShortestFourStep && n <= kLongestFourStep; }

bool FourStepTransform::Plan(int n, Transform direction, int threads) {
  if (!ComputedInFourSteps(n) || direction == Transform::kRealForward) {
    return false;
  }
  n1_ = n / kFourStepRowLength;
  tileColumns_ = TileColumns(n1_);
  columnPlan_ = SharedPlanSlot({direction, n1_, true, true, tileColumns_}, PlanRequest::kMeasureInBackground);
  rowPlan_ = SharedPlanSlot({direction, kFourStepRowLength, true, true}, PlanRequest::kMeasureInBackground);
  rowOutPlan_ = SharedPlanSlot({direction, kFourStepRowLength, false, true}, PlanRequest::kMeasureInBackground);
  const size_t rows = static_cast<size_t>(n1_);
  scratch_ = FourStepScratchPool::For(n1_, kRowPitch, tileColumns_, four_step::kPowerRows * kPowerPitch);
  fineTwiddles_.reset(fftwf_alloc_complex(rows * kFineTwiddles));
  coarseTwiddles_.reset(fftwf_alloc_complex(rows * (kFourStepRowLength / kFineTwiddles)));
  if (!columnPlan_ || !rowPlan_ || !rowOutPlan_ || !scratch_ || !fineTwiddles_ || !coarseTwiddles_) {
    return false;
  }
  kernels_ = &four_step::BestKernels();
  if (threads > 1) {
    static_assert(FourStepScratchPool::kLanes == 2, "the caller and one helper");
    try {
      helper_ = std::make_unique<FourStepHelper>();
    } catch (const std::system_error&) {
      // No thread to be had: the calling thread runs every pass, as planned
      // for one.
    }
  }
  const int sign = direction == Transform::kComplexForward ? FFTW_FORWARD : FFTW_BACKWARD;
  Complex* fine = AsComplex(fineTwiddles_.get());
  Complex* coarse = AsComplex(coarseTwiddles_.get());
  for (int64_t k = 0; k < n1_; ++k) {
    for (int64_t c = 0; c < kFineTwiddles; ++c) {
      fine[k * kFineTwiddles + c] = Twiddle(sign, k * c, n);
    }
    for (int64_t q = 0; q < kFourStepRowLength / kFineTwiddles; ++q) {
      coarse[q * n1_ + k] = Twiddle(sign, k * q * kFineTwiddles, n);
    }
  }
  return true;
}

bool FourStepTransform::TryExecute(const fftwf_complex* in, fftwf_complex* out) {
  return Run({.points = in}, {out, nullptr});
}

bool FourStepTransform::TryExecuteWeighted(const fftwf_complex* in, const float* weights, int weighted,
                                           fftwf_complex* out) {
  return Run({.points = in, .weights = weights, .weighted = weighted}, {out, nullptr});
}

bool FourStepTransform::TryCentredPowerWeighted(const fftwf_complex* in, const float* weights, int weighted,
                                                float* power) {
  return Run({.points = in, .weights = weights, .weighted = weighted}, {nullptr, power});
}

bool FourStepTransform::TryCentredPowerWeighted(const int16_t* in, int32_t offset, const float* weights,
                                                int weighted, float* power) {
  return Run({.counts = in, .offset = offset, .weights = weights, .weighted = weighted}, {nullptr, power});
}

bool FourStepTransform::Run(const Source& in, const Destination& to) const {
  const Scratch* scratch = scratch_->Take();
  if (!scratch) {
    return false;
  }
  FourStepHelper* helper = helper_ && helper_->TryTake() ? helper_.get() : nullptr;
  // The columns (both threads' tiles) read all of in before the rows write
  // out, so in == out is safe.
  Claims tiles(kFourStepRowLength / tileColumns_);
  RunLanes(helper, [&](int lane) { TransformColumns(*scratch, in, lane, tiles); });
  if (to.centredPower) {
    Claims groups(n1_ / four_step::kPowerRows);
    RunLanes(helper, [&](int lane) { TransformRowsToCentredPower(*scratch, to.centredPower, lane, groups); });
  } else {
    Claims groups(n1_ / kRowsPerPass);
    RunLanes(helper, [&](int lane) { TransformRowsInto(*scratch, to.complex, lane, groups); });
  }
  if (helper) {
    helper->Give();
  }
  scratch_->Give(scratch);
  return true;
}

template <typename Pass>
void FourStepTransform::RunLanes(FourStepHelper* helper, const Pass& pass) {
  if (helper) {
    helper->RunBoth(pass);
  } else {
    pass(0);
  }
}

// Input point r n2 + c is row r, column c; after the column transforms, row k
// holds frequency k of every column, times the twiddle e^(-+2 pi i k c / n).
void FourStepTransform::TransformColumns(const Scratch& scratch, const Source& in, int lane, Claims& tiles) const {
  const fftwf_plan plan = columnPlan_->load(std::memory_order_acquire);
  fftwf_complex* const laneTile = scratch.lanes[static_cast<size_t>(lane)].tile;
  Complex* tile = AsComplex(laneTile);
  Complex* matrix = AsComplex(scratch.matrix);
  const Complex* source = AsComplex(in.points);
  const float* weights = in.weights;
  const ptrdiff_t weighted = in.weighted;
  const Complex* fine = AsComplex(fineTwiddles_.get());
  const Complex* coarse = AsComplex(coarseTwiddles_.get());
  const int columns = tileColumns_;
  // The lane's next tile: the one after, or before for the helper.
  const int ahead = lane == 0 ? columns : -columns;
  for (int taken = 0;; ++taken) {
    const int item = tiles.Claim(lane, taken);
    if (item < 0) {
      break;
    }
    const int c = item * columns;
    // The rows lie far apart, too many streams for the hardware's
    // prefetchers: each tile row asks for the next tile's row as it goes.
    const bool prefetch = c + ahead >= 0 && c + ahead < kFourStepRowLength;
    for (ptrdiff_t r = 0; r < n1_; ++r) {
      const ptrdiff_t first = r * kFourStepRowLength + c;
      const ptrdiff_t next = first + ahead;
      Complex* to = tile + r * columns;
      if (!weights) {
        for (int line = 0; prefetch && line < columns; line += kLinePoints) {
          __builtin_prefetch(source + next + line);
        }
        std::memcpy(to, source + first, sizeof(Complex) * columns);
        continue;
      }
      // Zero from `weighted` on, where in may end.
      const int inside = static_cast<int>(std::clamp<ptrdiff_t>(weighted - first, 0, columns));
      if (inside == 0) {
        std::memset(to, 0, sizeof(Complex) * columns);
        continue;
      }
      for (int line = 0; prefetch && line < columns && next + line < weighted; line += kLinePoints) {
        // A line of weights per line of points; 16-bit points take half a
        // line, and the second half's request finds it on its way.
        if (in.counts) {
          __builtin_prefetch(in.counts + 2 * (next + line));
        } else {
          __builtin_prefetch(source + next + line);
        }
        __builtin_prefetch(weights + 2 * (next + line));
      }
      if (in.counts) {
        kernels_->gatherWeightedCounts(to, in.counts + 2 * first, in.offset, weights + 2 * first, inside, columns);
      } else {
        kernels_->gatherWeighted(to, source + first, weights + 2 * first, inside, columns);
      }
    }
    fftwf_execute_dft(plan, laneTile, laneTile);
    for (ptrdiff_t k = 0; k < n1_; ++k) {
      const Complex step = coarse[(c / kFineTwiddles) * n1_ + k];
      kernels_->twiddle(matrix + k * kRowPitch + c, tile + k * columns, fine + k * kFineTwiddles + c % kFineTwiddles,
                        step, columns);
    }
  }
  kernels_->endStores();
}

// Row k's transform holds output points k + n1 m: rows are written out as
// columns, kRowsPerPass at a time, a cache line of out per column.
void FourStepTransform::TransformRowsInto(const Scratch& scratch, fftwf_complex* out, int lane,
                                          Claims& groups) const {
  const fftwf_plan plan = rowPlan_->load(std::memory_order_acquire);
  Complex* matrix = AsComplex(scratch.matrix);
  Complex* result = AsComplex(out);
  for (int taken = 0;; ++taken) {
    const int group = groups.Claim(lane, taken);
    if (group < 0) {
      break;
    }
    const ptrdiff_t k = ptrdiff_t{group} * kRowsPerPass;
    TransformRows(plan, matrix + k * kRowPitch, kRowsPerPass);
    const Complex* rows = matrix + k * kRowPitch;
    for (ptrdiff_t m = 0; m < kFourStepRowLength; ++m) {
      Complex* to = result + k + n1_ * m;
      for (int r = 0; r < kRowsPerPass; ++r) {
        to[r] = rows[r * kRowPitch + m];
      }
    }
  }
}

// Row k's transform holds output points k + n1 m, whose powers go to
// k + n1 ((m + n2 / 2) mod n2), which is (k + n1 m + n / 2) mod n. Each row is
// transformed out of the matrix into the row scratch, and its powers taken
// there while it is in the core's cache: the matrix is only read (its rows
// are never written back to memory), and the group's powers, half the bytes
// of its complex rows, are all the write-out reads again.
void FourStepTransform::TransformRowsToCentredPower(const Scratch& scratch, float* power, int lane,
                                                    Claims& groups) const {
  const fftwf_plan plan = rowOutPlan_->load(std::memory_order_acquire);
  Complex* matrix = AsComplex(scratch.matrix);
  const FourStepScratchPool::Lane& own = scratch.lanes[static_cast<size_t>(lane)];
  constexpr int kHalfRow = kFourStepRowLength / 2;
  constexpr int kGroup = four_step::kPowerRows;
  for (int taken = 0;; ++taken) {
    const int group = groups.Claim(lane, taken);
    if (group < 0) {
      break;
    }
    const ptrdiff_t k = ptrdiff_t{group} * kGroup;
    for (int r = 0; r < kGroup; ++r) {
      auto* row = reinterpret_cast<fftwf_complex*>(matrix + (k + r) * kRowPitch);
      fftwf_execute_dft(plan, row, own.row);
      kernels_->power(own.powers + r * kPowerPitch, AsComplex(own.row), kFourStepRowLength);
    }
    kernels_->columnsOut(power + k + n1_ * kHalfRow, n1_, own.powers, kPowerPitch, kHalfRow);
    kernels_->columnsOut(power + k, n1_, own.powers + kHalfRow, kPowerPitch, kHalfRow);
  }
  kernels_->endStores();
}

void FourStepTransform::TransformRows(fftwf_plan plan, Complex* first, int count) {
  for (int r = 0; r < count; ++r) {
    auto* row = reinterpret_cast<fftwf_complex*>(first + r * kRowPitch);
    fftwf_execute_dft(plan, row, row);
  }
}

}  // namespace platform::fftw
