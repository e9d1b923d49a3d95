#pragma once

// One FFT of fixed length on any caller arrays, through the shared plans of
// fftw_plan_cache.h: a plan slot per placement and alignment, looked up once,
// then picked per call, and its plan loaded per call, so that a long
// transform's measured plan takes over from the estimated one as soon as it
// exists. Complex transforms longer than the caches run in four steps
// (fftw_four_step_transform.h) on a scratch shared by the length's objects,
// with FFTW's plan of the whole length, estimated only, for a call that can
// have no scratch. Nothing is divided by n. Execute takes no lock,
// allocates nothing and may run on several threads at once (on different
// arrays).

#include <fftw3.h>

#include <memory>

#include "platform/ne10/fftw_four_step_transform.h"
#include "platform/ne10/fftw_plan_cache.h"

namespace platform::fftw {

inline fftwf_plan Current(const PlanSlot* slot) { return slot->load(std::memory_order_acquire); }

// The four-step transform of n points when the layer computes that length in
// four steps and can plan it, else null; threads as FourStepTransform::Plan.
std::unique_ptr<FourStepTransform> FourStepTransformFor(int n, Transform direction, int threads = 1);

// How the plain plans of the whole length are made: only as the four-step
// transform's fallback when there is one.
inline PlanRequest WholeLengthRequest(const std::unique_ptr<FourStepTransform>& fourStep) {
  return fourStep ? PlanRequest::kEstimateOnly : PlanRequest::kAsLengthCalls;
}

// A complex transform of one direction. in == out runs in place; any other
// pair must not overlap, and in is then preserved.
class ComplexTransform {
 public:
  // Looks up (and if need be makes) the plans of n points; false when one
  // cannot be made. Blocks while planning.
  bool Plan(int n, Transform direction);

  void Execute(fftwf_complex* in, fftwf_complex* out) const {
    if (fourStep_ && fourStep_->TryExecute(in, out)) return;
    const bool inPlace = in == out;
    const bool aligned = IsSimdAligned(in) && IsSimdAligned(out);
    fftwf_execute_dft(Current(plans_[inPlace][aligned]), in, out);
  }

 private:
  std::unique_ptr<FourStepTransform> fourStep_;
  const PlanSlot* plans_[2][2] = {};  // [in place][aligned]
};

// A complex transform of one direction and placement on SIMD-aligned arrays
// only (fftwf_malloc, DSP::Vector): one shared measured plan, for objects that
// transform only their own work vectors and need none of the plans for other
// placements and alignments that a caller's arrays might call for.
class AlignedComplexTransform {
 public:
  // False when the plan cannot be made. Blocks while planning. threads: 2
  // runs a four-step length's passes on this thread and a helper of the
  // object's own (FourStepTransform::Plan); the other lengths ignore it.
  bool Plan(int n, Transform direction, bool inPlace, int threads = 1) {
    fourStep_ = FourStepTransformFor(n, direction, threads);
    plan_ = SharedPlanSlot({direction, n, inPlace, true}, WholeLengthRequest(fourStep_));
    return plan_ != nullptr;
  }

  // in == out exactly when planned in place; both SIMD-aligned.
  void Execute(fftwf_complex* in, fftwf_complex* out) const {
    if (fourStep_ && fourStep_->TryExecute(in, out)) return;
    fftwf_execute_dft(Current(plan_), in, out);
  }

  // out = transform of in weighted over `weighted` points and zero beyond
  // (FourStepTransform::TryExecuteWeighted) where the transform applies the
  // weights while the points are in cache; false, with nothing done, where it
  // does not (a length FFTW transforms alone), and the caller weights and
  // calls Execute itself.
  bool TryExecuteWeighted(const fftwf_complex* in, const float* weights, int weighted, fftwf_complex* out) const {
    return fourStep_ && fourStep_->TryExecuteWeighted(in, weights, weighted, out);
  }

  // As TryExecuteWeighted, writing the centred power of each point
  // (FourStepTransform::TryCentredPowerWeighted) instead of the spectrum.
  bool TryCentredPowerWeighted(const fftwf_complex* in, const float* weights, int weighted, float* power) const {
    return fourStep_ && fourStep_->TryCentredPowerWeighted(in, weights, weighted, power);
  }
  // As above, from interleaved 16-bit pairs less `offset` (FourStepTransform).
  bool TryCentredPowerWeighted(const int16_t* in, int32_t offset, const float* weights, int weighted,
                               float* power) const {
    return fourStep_ && fourStep_->TryCentredPowerWeighted(in, offset, weights, weighted, power);
  }

 private:
  std::unique_ptr<FourStepTransform> fourStep_;
  const PlanSlot* plan_ = nullptr;  // owned by the plan cache
};

// A complex transform of one direction, out of place only, on any caller
// arrays: for objects that never transform in place and need not measure the
// in-place plans. in and out must not overlap; in is preserved.
class OutOfPlaceComplexTransform {
 public:
  // False when a plan cannot be made. Blocks while planning.
  bool Plan(int n, Transform direction);

  void Execute(fftwf_complex* in, fftwf_complex* out) const {
    if (fourStep_ && fourStep_->TryExecute(in, out)) return;
    const bool aligned = IsSimdAligned(in) && IsSimdAligned(out);
    fftwf_execute_dft(Current(plans_[aligned]), in, out);
  }

 private:
  std::unique_ptr<FourStepTransform> fourStep_;
  const PlanSlot* plans_[2] = {};  // [aligned]
};

// A real forward transform: bins 0 .. n/2 of n reals into n/2 + 1 complex
// values; in and out must not overlap, in is preserved.
class RealForwardTransform {
 public:
  bool Plan(int n);

  void Execute(float* in, fftwf_complex* out) const {
    const bool aligned = IsSimdAligned(in) && IsSimdAligned(out);
    fftwf_execute_dft_r2c(Current(plans_[aligned]), in, out);
  }

 private:
  const PlanSlot* plans_[2] = {};  // [aligned]
};

}  // namespace platform::fftw
