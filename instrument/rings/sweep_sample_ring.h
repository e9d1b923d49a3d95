#pragma once

// SweepSampleRing: the complex samples of a streaming sweep between the
// transfer thread, which converts the instrument's 16-bit samples in as they
// arrive, and the work threads, which take them out one whole step at a time.
//
// The ring holds a whole number of steps, so a step never wraps and a work
// thread reads it as one contiguous block. Its size (SizeFor) lets a few
// sweeps' data wait while the work threads catch up.
//
// Threading: one writer (the transfer thread) and any number of readers, each
// reading only the step it claimed. The fill level is atomic: the writer only
// writes free space, and waits (without polling) for the readers to free it
// when the ring is full. Claims run in step order under the engine's own
// claim lock (ClaimStep is not locked here).
//
// Readers may finish their steps out of order. The free space is the run of
// released steps at the oldest end of the ring, so a step released ahead of
// an older one is only freed with it: freeing it at once would let the writer
// overwrite the older step while its reader still works on it.
//
// Not an SpscBlockRing: several readers claim steps and release them out of
// order, and the writer waits for room instead of refusing a transfer (a
// sweep loses no sample to a slow host).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"

class SweepSampleRing {
 public:
  // Turns `count` instrument samples into the ring's format.
  using Converter = void (*)(const Cplx16s* src, Cplx32f* dst, int count);

  // Ring length in samples for steps of `stepSamples` samples (both passes of
  // a step): at least three steps and about five million samples, and the
  // whole sweep when it fits into fifty million. Always whole steps.
  static int64_t SizeFor(int64_t stepSamples, int64_t stepCount);
  // Ring length for an engine that takes each step piece by piece as it
  // arrives, in units of `unitSamples`: about five million samples (at least
  // three units) whatever the sweep, so that memory does not follow the
  // sweep's length or time.
  static int64_t SizeForPieces(int64_t unitSamples);

  // False when the ring cannot be allocated (it stays empty).
  bool Allocate(int64_t samples, int64_t stepSamples);

  // Writer: waits until `count` samples fit, then converts them in at the
  // write position, continuing at the start when the end is reached. True
  // when it had to wait for the readers. count must not exceed the ring.
  bool Write(const Cplx16s* src, int64_t count, Converter convert);

  // Reader, under the engine's claim lock: the ring index where the next step
  // starts.
  int64_t ClaimStep();
  const Cplx32f* At(int64_t index) const { return ring_.mem + index; }

  // Reader: the step claimed at `index` has been processed. Its space is
  // free once every older step is released as well.
  void ReleaseStep(int64_t index);

  int64_t Size() const { return ring_.capacity; }

 private:
  DSP::Vector<Cplx32f> ring_;
  int64_t stepSamples_ = 0;
  int64_t writeIndex_ = 0;  // writer only
  int64_t readIndex_ = 0;   // claims only
  // Samples written and not yet freed.
  std::atomic<int64_t> filled_{0};
  std::mutex releaseMutex_;
  std::vector<bool> released_;  // guarded by releaseMutex_: per step of the ring
  int64_t oldestStep_ = 0;      // guarded by releaseMutex_: the next step to free
};
