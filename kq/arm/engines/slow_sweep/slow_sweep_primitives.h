#pragma once

// The slow sweep engine's precision in the ARM build: single precision in
// zeroed arrays (nothing uninitialised is ever handed out), and a capture
// tried again after a failure (robust_capture.h) (kq::BasicSlowSweepEngine's
// Primitives).

#include <memory>

#include "kq/arm/engines/shared/nco_tuner.h"
#include "kq/arm/engines/slow_sweep/robust_capture.h"

namespace kqarm {

struct SlowSweepPrimitives {
  using Value = float;
  using Trace = std::unique_ptr<float[]>;
  using Samples = std::unique_ptr<Complex32[]>;
  using Tuner = kqarm::Tuner;

  static Trace MakeTrace(int n) { return std::make_unique<float[]>(n); }
  static Samples MakeSamples(int n) { return std::make_unique<Complex32[]>(n); }
  static Complex32* LinkSamples(Complex32* block) { return block; }
  template <class Read>
  static int Capture(Read&& read) {
    return CaptureRobustly(read);
  }
};

}  // namespace kqarm
