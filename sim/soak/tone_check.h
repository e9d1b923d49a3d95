#pragma once

// Cheap checks that a fetch shows the simulated tone where it should: the
// highest point of a trace, or the mean phase step of an I/Q block.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace soak {

// The highest point of `trace` (point i at start + i x bin, Hz) lies within
// `toleranceHz` of `toneHz`, and every point is a number.
bool PeakAt(std::span<const float> trace, double start, double bin, double toneHz, double toleranceHz);
bool PeakAt(std::span<const double> trace, double start, double bin, double toneHz, double toleranceHz);

// The mean frequency of an interleaved I/Q block (I, Q, I, Q, ...), in
// cycles per sample (-0.5 .. 0.5), from the phase steps between samples: a
// lone tone that stands well above the noise gives its own frequency.
double CyclesPerSample(std::span<const float> iq);
double CyclesPerSample(std::span<const std::int16_t> iq);

// |a - b| on the circle of frequencies in cycles per sample.
double CycleDistance(double a, double b);

}  // namespace soak
