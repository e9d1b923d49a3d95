#pragma once

// A complex transform longer than the caches, computed in four steps as an
// n1 x n2 matrix (n = n1 n2, n2 = kFourStepRowLength points, a row that fits
// the core's own cache): n2 transforms of n1 points down the columns, read a
// tile of columns at a time (about 64 KB, each row of it a run of cache lines
// that the memory streams); a twiddle factor on every point while the tile is
// in cache; n1 transforms of n2 points along the rows; and the rows written
// out as columns, which puts the result in natural order. Every pass runs on
// data in cache but the tiles' reads and the rows' writes, and the matrix and
// an aligned result are written past the caches where the processor has AVX2
// (fftw_four_step_kernels.h). A caller's window can be applied as
// the tiles are read (TryExecuteWeighted), which saves a pass over memory, and
// a caller that wants only the power of each point has it written in place of
// the spectrum (TryCentredPowerWeighted), each row's power taken right after
// its transform while the row is in cache, which saves three. Measured on one
// core of a loaded machine, a whole sweep step from 2^19 to 2^22 points
// (conversion, window, transform, power, decibels) takes 0.8 to 0.95 times as
// long as FFTW's measured plan of the whole length takes for the transform
// alone; FFTW takes seconds to minutes to measure those lengths (out-of-place
// ones above 2^20 were never measured), where the smaller plans here measure
// in about a second. At 2^18 FFTW is as fast.
//
// The smaller transforms are the process's shared plans (fftw_plan_cache.h),
// estimated at once and measured in the background, so planning one of these
// costs no more wall-clock time than an estimated plan of the whole length.
// The scratch matrix (n points, rows padded so that they fall on different
// cache sets) is shared with every object of the length
// (fftw_four_step_scratch.h), one per transform running at once; the twiddle
// tables are made with the object. Results equal FFTW's within
// single-precision rounding; nothing is divided by n.
//
// An object planned for two threads shares each pass between the calling
// thread and a helper thread of its own (fftw_four_step_helper.h): the
// columns' tiles and the rows' groups are independent, the two claim them
// one at a time from either end, and each thread keeps its own tile, row and
// powers in the shared scratch. Every tile and row is computed as on one
// thread, so the results are the same bits.

#include <fftw3.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ne10/fftw_four_step_helper.h"
#include "platform/ne10/fftw_four_step_kernels.h"
#include "platform/ne10/fftw_four_step_scratch.h"
#include "platform/ne10/fftw_plan_cache.h"

namespace platform::fftw {

// The row length, and the shortest and longest lengths computed in four
// steps (powers of two only; FFTW's plan serves every other length).
constexpr int kFourStepRowLength = 1 << 15;
constexpr int kShortestFourStep = 1 << 19;
constexpr int kLongestFourStep = 1 << 26;

bool ComputedInFourSteps(int n);

class FourStepTransform {
 public:
  FourStepTransform() = default;
  FourStepTransform(const FourStepTransform&) = delete;
  FourStepTransform& operator=(const FourStepTransform&) = delete;

  // False when n is not a four-step length (ComputedInFourSteps) or memory or
  // a plan cannot be had. Blocks while the smaller plans are looked up.
  // threads: 1, or 2 for a helper thread (one where none can be started).
  bool Plan(int n, Transform direction, int threads = 1);

  // out = transform of in; in == out runs in place, any other pair must not
  // overlap, and in is then preserved. Any alignment. May run on several
  // threads at once (one at a time has the helper, the others run alone).
  // False, with nothing touched, when no scratch can be had
  // (FourStepScratchPool::Take): the caller then runs FFTW's plan of the
  // whole length instead.
  bool TryExecute(const fftwf_complex* in, fftwf_complex* out);

  // As TryExecute, on in[i] weighted part by part (the real part by
  // weights[2i], the imaginary by weights[2i + 1]) for i < weighted, and zero
  // from there to n: a window applied while the points are in cache rather
  // than in a pass of its own. Reads only in[0 .. weighted); in must not
  // overlap out.
  bool TryExecuteWeighted(const fftwf_complex* in, const float* weights, int weighted, fftwf_complex* out);

  // As TryExecuteWeighted, but writes n powers |X[f]|², the halves swapped
  // (X[f] at (f + n / 2) mod n), in place of the n complex values: the rows
  // go out as powers, and the complex spectrum is never written out whole.
  bool TryCentredPowerWeighted(const fftwf_complex* in, const float* weights, int weighted, float* power);
  // As above, from a unit's samples as they came: interleaved 16-bit pairs
  // (real part first), `offset` taken off each part before its weight, the
  // conversion done as the tiles are read. A conversion pass of its own
  // would write and read back the floats through memory, for a transform
  // whose every other pass runs in cache.
  bool TryCentredPowerWeighted(const int16_t* in, int32_t offset, const float* weights, int weighted, float* power);

 private:
  struct FreeComplex {
    void operator()(fftwf_complex* p) const { fftwf_free(p); }
  };
  using ComplexArray = std::unique_ptr<fftwf_complex[], FreeComplex>;

  using Scratch = FourStepScratchPool::Scratch;

  // Where the result goes: the complex values, or else their centred powers.
  struct Destination {
    fftwf_complex* complex;
    float* centredPower;
  };

  // What the columns read: complex floats (counts null) or 16-bit pairs less
  // offset (points null, then always weighted); weights null: the points as
  // they are, all n of them.
  struct Source {
    const fftwf_complex* points = nullptr;
    const int16_t* counts = nullptr;
    int32_t offset = 0;
    const float* weights = nullptr;
    int weighted = 0;
  };

  // The items of one pass (tiles or groups of rows), claimed one at a time:
  // lane 0 (the caller) takes them from the first up, lane 1 (the helper)
  // from the last down, so that each thread's next item lies beside the one
  // it did (its prefetches ask for it) and none is taken twice.
  struct Claims {
    explicit Claims(int items) : count(items) {}
    // The item a lane claims after `taken` of its own; -1 once all are
    // claimed. Relaxed: an item's data passes between the threads with the
    // helper's hand-back, not with the count.
    int Claim(int lane, int taken) {
      if (claimed.fetch_add(1, std::memory_order_relaxed) >= count) return -1;
      return lane == 0 ? taken : count - 1 - taken;
    }
    const int count;
    std::atomic<int> claimed{0};
  };

  bool Run(const Source& in, const Destination& to) const;
  // Runs pass(lane) on the helper (lane 1) and here (lane 0) when the caller
  // has the helper (not null), else pass(0) alone, which then claims all.
  template <typename Pass>
  static void RunLanes(FourStepHelper* helper, const Pass& pass);
  void TransformColumns(const Scratch& scratch, const Source& in, int lane, Claims& tiles) const;
  void TransformRowsInto(const Scratch& scratch, fftwf_complex* out, int lane, Claims& groups) const;
  void TransformRowsToCentredPower(const Scratch& scratch, float* power, int lane, Claims& groups) const;
  // count rows from first, each in place.
  static void TransformRows(fftwf_plan plan, four_step::Complex* first, int count);

  int n1_ = 0;
  int tileColumns_ = 0;
  const PlanSlot* columnPlan_ = nullptr;  // tileColumns_ interleaved transforms of n1 points, in place
  const PlanSlot* rowPlan_ = nullptr;     // n2 points, in place
  const PlanSlot* rowOutPlan_ = nullptr;  // n2 points, out of place
  std::shared_ptr<FourStepScratchPool> scratch_;
  std::unique_ptr<FourStepHelper> helper_;  // null on one thread
  const four_step::Kernels* kernels_ = nullptr;
  // The twiddle of row k, column c is coarse[c / kFine][k] x fine[k][c % kFine]:
  // a tile's coarse factors lie together, a few cache lines rather than one
  // line a row.
  ComplexArray fineTwiddles_;
  ComplexArray coarseTwiddles_;
};

}  // namespace platform::fftw
