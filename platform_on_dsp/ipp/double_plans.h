#pragma once

// The process's FFTW double-precision plans for the IPP-style FFT and FIR
// calls: one in-place plan per length and direction on SIMD-aligned arrays,
// made on the first request and kept until the process ends, shared by every
// object of the library. Measured (FFTW_MEASURE) up to
// platform::fftw::kLongestMeasured points, estimated above, as the
// single-precision cache does and for the same reasons
// (platform/ne10/fftw_plan_cache.h).
//
// Threading: plans are made under FFTW's planner lock
// (platform::fftw::UseThreadSafePlanners) and the process planner lock that
// every FFTW user of the process takes (platform/ne10/fftw_process_lock.h),
// so this cache and the single-precision one never plan at the same time.
// Lookups take this cache's lock and may block while another thread plans;
// never call them on a per-block path. Executing a plan takes no lock.

#include <fftw3.h>

namespace platform::ipp {

// In place on SIMD-aligned arrays of n complex doubles; FFTW's sign
// (FFTW_FORWARD or FFTW_BACKWARD); nothing divided by n. Null when n is
// outside 1 .. 2^30 or FFTW cannot plan.
fftw_plan SharedDoublePlan(int n, int sign);

}  // namespace platform::ipp
