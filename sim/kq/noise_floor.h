#pragma once

// The simulated receiver's own noise: complex white Gaussian noise of a set
// total power over the digitizer's full-rate band, so that a silent bin reads
// a finite floor as on a real unit rather than nothing at all.
//
// Cheap and repeatable: the Gaussian values come from one table made once per
// process (a fixed generator, the same on every run), read at indices drawn
// by a seeded xorshift. A sample costs a few shifts and a table read, and a
// unit's noise is the same in every run of a test.

#include <complex>
#include <cstdint>
#include <limits>

namespace sim::kq {

// A floor level that turns the noise off.
inline constexpr double kNoiseOff = -std::numeric_limits<double>::infinity();

class NoiseFloor {
 public:
  // Total power over the full-rate band in dB of full scale (a tone of
  // amplitude a has 20 log10 a); kNoiseOff or any non-finite level: none.
  // The seed chooses the sequence (any value, 0 included).
  void Set(double dbfs, std::uint32_t seed);
  bool On() const { return rmsAmplitude_ > 0.0; }
  // The RMS amplitude of a sample, of full scale; 0 when off.
  double RmsAmplitude() const { return rmsAmplitude_; }
  // The next noise value, of unit mean power (not yet scaled); only while on.
  std::complex<double> NextUnit();

 private:
  double rmsAmplitude_ = 0.0;
  std::uint32_t state_ = 1;
  const std::complex<float>* table_ = nullptr;
};

}  // namespace sim::kq
