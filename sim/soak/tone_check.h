#pragma once

// Cheap checks that a fetch shows the simulated tone where it should: the
// highest point of a trace, or the mean phase step of an I/Q block.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace soak {

// The trace (point i at start + i x bin, Hz) holds numbers only, and within
// `toleranceHz` of `toneHz` it stands clear of its own median: 20 dB in a
// logarithmic scale, ten times in a linear (voltage) one. An image or a spur
// elsewhere, which a sweep without image rejection shows, does not matter.
bool ToneStandsOut(std::span<const float> trace, double start, double bin, double toneHz, double toleranceHz,
                   bool linear);

// The mean frequency of an interleaved I/Q block (I, Q, I, Q, ...), in
// cycles per sample (-0.5 .. 0.5), from the phase steps between samples: a
// lone tone that stands well above the noise gives its own frequency.
double CyclesPerSample(std::span<const float> iq);
double CyclesPerSample(std::span<const std::int16_t> iq);

// |a - b| on the circle of frequencies in cycles per sample.
double CycleDistance(double a, double b);

}  // namespace soak
