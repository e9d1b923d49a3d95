#pragma once

// The process's FFTW single-precision plans, made once per transform, length,
// placement and alignment and shared by every object that needs them.
//
// Plans for SIMD-aligned arrays (as fftwf_malloc and DSP::Vector give) are
// measured (FFTW_MEASURE): FFTW times candidate algorithms on this machine,
// which runs long transforms up to 2.6 times faster than an estimated plan.
// Measuring takes from a tenth of a second (N = 1024) to seconds (N = 2^18)
// the first time a length is planned, and longer transforms (sweeps at RBWs
// of a few hundred hertz plan up to 2^25 points) take from seconds to many
// minutes, which no configure call may cost. So lengths up to
// kLongestMeasured are measured while the caller waits; a longer one, up to
// kLongestMeasuredInBackground (kLongestMeasuredInPlaceInBackground for an
// in-place transform, which FFTW measures about four times faster: 2^22
// points in about 5 seconds of one core here), gets an estimated plan at
// once, and a thread of the cache measures it meanwhile and puts the
// measured plan in its place (PlanSlot), where every object that holds the
// slot picks it up at its next transform. Longer ones stay estimated: FFTW
// cannot stop a measurement, and the process's exit waits for the one under
// way. A wisdom store
// (fftw_wisdom_store.h), when a library supplies one, carries measurements to
// later processes, which then plan a measured length at once. Plans for
// unaligned arrays are estimated: the library's own buffers never take that
// path, and measuring it would double the planning time.
//
// Threading: FFTW's planner keeps process-wide state. Every plan is made under
// FFTW's own planner lock, which UseThreadSafePlanners installs once per
// process for both precisions, so that two of our libraries (each with its own
// copy of this cache) and any other FFTW user that does the same never plan at
// the same time; and under the process planner lock (fftw_process_lock.h),
// which also covers the wisdom calls FFTW's lock leaves out. Lookups take this
// library's cache lock and may block while another thread or library plans,
// or, when they need a new plan, while a long transform is measured in the
// background. Executing a plan takes no lock.

#include <fftw3.h>

#include <atomic>
#include <compare>

namespace platform::fftw {

enum class Transform { kComplexForward, kComplexInverse, kRealForward };

// The longest transform that is measured while the caller waits.
constexpr int kLongestMeasured = 1 << 18;
// The longest that is measured at all, in the background (about 4 seconds of
// one core here).
constexpr int kLongestMeasuredInBackground = 1 << 20;
// The same for in-place transforms (the sweep spectra's), as long as the
// narrowest RBW of a stepped sweep plans.
constexpr int kLongestMeasuredInPlaceInBackground = 1 << 22;

struct PlanKey {
  Transform transform;
  int n;         // points, 1 .. 2^30
  bool inPlace;  // complex transforms only; real transforms run out of place
  bool aligned;  // both arrays SIMD-aligned (IsSimdAligned)
  // Complex transforms only: this many transforms at once, interleaved (point
  // i of transform j at i * batch + j), n * batch <= 2^30.
  int batch = 1;
  auto operator<=>(const PlanKey&) const = default;
};

// How a new key's plan is made.
enum class PlanRequest {
  kAsLengthCalls,        // measured now, in the background or estimated by length (above)
  kMeasureInBackground,  // estimated now and measured in the background, at any length
  kEstimateOnly,         // estimated for good: a plan that serves only as a fallback
};

// Where the cache keeps the plan of one key: an estimated plan that is
// replaced once its measured one exists. A plan once put there is never
// destroyed while the process runs, so a transform that loaded it may finish
// with it. Load with memory_order_acquire.
using PlanSlot = std::atomic<fftwf_plan>;

// The slot of `key`, made with its plan on the first request and kept until
// the process ends (objects released and made again on each configure call
// find it again). FFTW's conventions: no transform is divided by n; the real
// forward transform writes bins 0 .. n/2 and keeps its input. Null when n is
// outside 1 .. 2^30 or FFTW cannot plan (out of memory). May block for
// seconds while a transform is measured; never call it on a per-block path.
// `request` applies only when the key is planned first; a key once planned
// keeps its slot whatever later requests ask.
const PlanSlot* SharedPlanSlot(const PlanKey& key, PlanRequest request = PlanRequest::kAsLengthCalls);

// The plan in the slot of `key` now, for a caller that keeps one plan: a long
// transform's may be the estimated one.
fftwf_plan SharedPlan(const PlanKey& key);

// True when p has the alignment that aligned plans are made for.
bool IsSimdAligned(const void* p);

// Makes FFTW's planners of both precisions take FFTW's process-wide planner
// lock. Idempotent and thread-safe; SharedPlan calls it, and code that plans
// with FFTW directly calls it first.
void UseThreadSafePlanners();

}  // namespace platform::fftw
