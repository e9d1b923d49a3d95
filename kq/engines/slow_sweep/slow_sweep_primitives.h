#pragma once

// The slow sweep engine's precision in this build: double precision in
// aligned arrays, one capture per read (BasicSlowSweepEngine's Primitives).

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/nco_tuner.h"
#include "kq/engines/shared/sweep_steps.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

struct SlowSweepPrimitives {
  using Value = double;
  using Trace = AlignedArray<double>;
  using Samples = AlignedArray<Ipp64fc>;
  using Tuner = kq::Tuner;

  static Trace MakeTrace(int n) { return Trace(n); }
  static Samples MakeSamples(int n) { return Samples(n); }
  static IQSample* LinkSamples(Ipp64fc* block) { return AsSamples(block); }
  template <class Read>
  static int Capture(Read&& read) {
    return read();
  }
};

}  // namespace kq
