#pragma once

// What a soak driver fetches into, as a client would, and the tone check over
// it: a sweep's minimum and maximum traces, or an I/Q block of either sample
// type. Sized at configuration, reused by every fetch.

#include <cstdint>
#include <vector>

#include "sim/soak/random.h"

namespace soak {

class TraceBuffers {
 public:
  // A sweep of `points` from `startHz`, `binHz` apart.
  void Prepare(int points, double startHz, double binHz);
  float* Min() { return min_.data(); }
  float* Max() { return max_.data(); }
  // The maximum trace shows the tone within `toleranceHz` of `toneHz`
  // (tone_check.h), in a logarithmic scale or a `linear` (voltage) one.
  bool ShowsTone(double toneHz, double toleranceHz, bool linear) const;
  double Bin() const { return bin_; }

 private:
  double start_ = 0.0;
  double bin_ = 0.0;
  std::vector<float> min_, max_;
};

class IQBuffer {
 public:
  void Prepare(int samples, bool sixteenBit);
  // Room for the samples in the configured type.
  void* Data() { return sixteenBit_ ? static_cast<void*>(shorts_.data()) : static_cast<void*>(floats_.data()); }
  float* Floats() { return floats_.data(); }
  int Samples() const { return samples_; }
  // The block's mean frequency lies within 0.01 cycles a sample of
  // `cyclesPerSample`.
  bool ShowsTone(double cyclesPerSample) const;

 private:
  bool sixteenBit_ = false;
  int samples_ = 0;
  std::vector<float> floats_;
  std::vector<std::int16_t> shorts_;
};

// Where a driver puts its measurement relative to the simulated tone.
struct Span {
  double center = 0.0;
  double span = 0.0;
};
// A span drawn between the two (evenly over the decades) with the tone in
// its middle 70 %.
Span SpanAround(double toneHz, double minSpan, double maxSpan, Random& random);
// The tone's offset from an I/Q centre at `rate` samples a second: 4 to 20 %
// of the rate either side, inside any band the rate passes, off the centre
// where a DC offset would sit.
double ToneOffset(double rate, Random& random);

}  // namespace soak
