#pragma once

// Test and benchmark only: never called by library code and not exported from
// any shared library.

namespace platform::fftw {

// With false, plans for aligned arrays are estimated like the others instead
// of measured. Every test runs in a process of its own, which would otherwise
// measure each length it uses again, for seconds at the longer ones; so every
// test executable is linked with platform_ne10_estimated_plans, which turns
// measuring off before main (cmake/Components.cmake). Tests of measuring and
// of the wisdom store turn it back on. Affects plans made from then on.
void MeasurePlansForTesting(bool measure);

// Drops the background measurements not yet begun, waits for the one under
// way, then destroys every cached plan and FFTW's in-process wisdom, so that
// the next plans are made as in a new process (read from the wisdom store, if
// any, or measured). No object holding a plan may exist at the time.
void ForgetPlansForTesting();

// Transforms longer than n (kLongestMeasured unless a test changes it) are
// measured in the background, so that a test of it needs no long transform.
void MeasureInBackgroundAboveForTesting(int n);

// Waits until every background measurement requested so far has ended.
void WaitForBackgroundMeasurementsForTesting();

// True when FFTW's in-process wisdom holds a measurement of the aligned,
// out-of-place complex forward transform of n points, that is when planning
// it needs no measuring (read from a store, or measured before).
bool WisdomKnowsForTesting(int n);

}  // namespace platform::fftw
