#pragma once

// The scratch of the four-step transforms of one length (an n1 x n2 matrix,
// 32 MB at 2^22 points, and for each thread a transform may run its passes
// on, a tile of columns, one row's transform and the powers of a group of
// rows), shared by every transform
// object of that length: a transform takes a scratch no other transform is
// using and gives it back when done, so objects that never run at once (of
// either direction, on one thread or in turn) hold one matrix between them,
// and only transforms that do run at once hold one each.
//
// The pool of a length is made with its first object, with one scratch, and
// freed with its last. A transform that finds every scratch made so far in
// use makes one more, once, the first time that many run at once (a sweep's
// work threads on their first step); later transforms find it. Beyond
// kMaxScratches at once, or when memory is short, Take fails and the caller
// runs FFTW's plan of the whole length instead.

#include <fftw3.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace platform::fftw {

class FourStepScratchPool {
 public:
  // Transforms of one length that can each have a scratch at once.
  static constexpr int kMaxScratches = 8;

  // Threads one transform may run its passes on (FourStepHelper).
  static constexpr int kLanes = 2;

  // What one thread of a transform works in.
  struct Lane {
    fftwf_complex* tile = nullptr;  // n1 x tileColumns
    fftwf_complex* row = nullptr;   // rowPitch points
    float* powers = nullptr;        // powerFloats
  };

  struct Scratch {
    fftwf_complex* matrix = nullptr;  // n1 rows of rowPitch points
    std::array<Lane, kLanes> lanes;
  };

  // The pool of n1 rows, shared by every object that holds it; a new pool's
  // scratches are sized by rowPitch, tileColumns and powerFloats (one layout
  // for every length). Null when a new pool's first scratch cannot be had.
  static std::shared_ptr<FourStepScratchPool> For(int n1, ptrdiff_t rowPitch, int tileColumns, ptrdiff_t powerFloats);

  FourStepScratchPool(int n1, ptrdiff_t rowPitch, int tileColumns, ptrdiff_t powerFloats)
      : n1_(n1), rowPitch_(rowPitch), tileColumns_(tileColumns), powerFloats_(powerFloats) {}
  ~FourStepScratchPool();
  FourStepScratchPool(const FourStepScratchPool&) = delete;
  FourStepScratchPool& operator=(const FourStepScratchPool&) = delete;

  // A scratch for the caller alone until it gives it back; null when none can
  // be had (above). Takes no lock.
  const Scratch* Take();
  void Give(const Scratch* scratch);

  // Scratches made so far.
  int Made() const { return made_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    Scratch scratch;  // written only by the slot's holder
    std::atomic_flag inUse = ATOMIC_FLAG_INIT;
  };

  bool Make(Scratch& scratch);
  static void Free(Scratch& scratch);

  const int n1_;
  const ptrdiff_t rowPitch_;
  const int tileColumns_;
  const ptrdiff_t powerFloats_;
  std::array<Slot, kMaxScratches> slots_;
  std::atomic<int> made_{0};
};

}  // namespace platform::fftw
