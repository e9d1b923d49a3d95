#pragma once

// SlowSweepGetters: the getters of the slow sweep engines of both builds.
// A slow engine hands over whole sweeps only: the partial getter reports the
// full range [0, sweepLength) and, as the full getter, takes the next sweep
// through the engine's own hand-over.
//
// Engine (the derived engine, which befriends this class) provides
//   template <typename T> kqStatus TakeSweep(T* min, T* max);  // float, double
//   SlowSweepPlan plan_;
// EngineBase is the build's engine base.

#include "kq/core/kq_api_common.h"

namespace kq {

template <class Engine, class EngineBase>
class SlowSweepGetters : public EngineBase {
 public:
  using EngineBase::EngineBase;

  // 20 ms.
  kqStatus GetSweepTime(int* ms) const override {
    *ms = kSweepTimeMs;
    return kqNoError;
  }
  kqStatus GetSweep(float* min, float* max) override { return Self().TakeSweep(min, max); }
  kqStatus GetSweep(double* min, double* max) override { return Self().TakeSweep(min, max); }
  // The whole sweep at once: start 0, stop sweepLength.
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override {
    return TakeWholeSweep(min, max, start, stop);
  }
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override {
    return TakeWholeSweep(min, max, start, stop);
  }

 private:
  static constexpr int kSweepTimeMs = 20;

  Engine& Self() { return static_cast<Engine&>(*this); }

  template <typename T>
  kqStatus TakeWholeSweep(T* min, T* max, int* start, int* stop) {
    *start = 0;
    *stop = Self().plan_.sweepLength;
    return Self().TakeSweep(min, max);
  }
};

}  // namespace kq
