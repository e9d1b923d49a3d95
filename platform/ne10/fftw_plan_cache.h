#pragma once

// The process's FFTW single-precision plans, made once per transform, length,
// placement and alignment and shared by every object that needs them.
//
// Plans for SIMD-aligned arrays (as fftwf_malloc and DSP::Vector give) are
// measured (FFTW_MEASURE) up to kLongestMeasured points: FFTW times candidate
// algorithms on this machine, which runs long transforms up to 2.6 times
// faster than an estimated plan but takes from a tenth of a second (N = 1024)
// to seconds (N = 2^18) the first time a length is planned. A wisdom store
// (fftw_wisdom_store.h), when a library supplies one, carries those
// measurements to later processes. Longer transforms (sweeps at RBWs of a few
// hundred hertz and below plan up to 2^25 points) are estimated: measuring
// them takes from half a minute to many minutes, which no configure call may
// cost even once. Plans for unaligned arrays are estimated too: the library's
// own buffers never take that path, and measuring it would double the
// planning time.
//
// Threading: FFTW's planner keeps process-wide state. Every plan is made under
// FFTW's own planner lock, which UseThreadSafePlanners installs once per
// process for both precisions, so that two of our libraries (each with its own
// copy of this cache) and any other FFTW user that does the same never plan at
// the same time; and under the process planner lock (fftw_process_lock.h),
// which also covers the wisdom calls FFTW's lock leaves out. Lookups take this
// library's cache lock and may block while another thread or library plans.
// Executing a plan takes no lock.

#include <fftw3.h>

#include <compare>

namespace platform::fftw {

enum class Transform { kComplexForward, kComplexInverse, kRealForward };

// The longest transform that is measured.
constexpr int kLongestMeasured = 1 << 18;

struct PlanKey {
  Transform transform;
  int n;         // points, 1 .. 2^30
  bool inPlace;  // complex transforms only; real transforms run out of place
  bool aligned;  // both arrays SIMD-aligned (IsSimdAligned)
  auto operator<=>(const PlanKey&) const = default;
};

// The plan for `key`, made on the first request and kept until the process
// ends (objects released and made again on each configure call find it
// again). FFTW's conventions: no transform is divided by n; the real forward
// transform writes bins 0 .. n/2 and keeps its input. Null when n is outside
// 1 .. 2^30 or FFTW cannot plan (out of memory). May block for seconds while
// a long transform is measured; never call it on a per-block path.
fftwf_plan SharedPlan(const PlanKey& key);

// True when p has the alignment that aligned plans are made for.
bool IsSimdAligned(const void* p);

// Makes FFTW's planners of both precisions take FFTW's process-wide planner
// lock. Idempotent and thread-safe; SharedPlan calls it, and code that plans
// with FFTW directly calls it first.
void UseThreadSafePlanners();

}  // namespace platform::fftw
