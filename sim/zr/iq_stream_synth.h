#pragma once

// The sample content of a simulated unit's I/Q stream: the scene's tones and
// noise as the unit's digital down-converter delivers them, at the frequency
// that its LO and NCO (or, on the networked models, its 56-bit tuning word)
// select, with the unit's timing: a sample leaves the unit after a fixed
// pipeline of 1024 samples, its decimation filter's delay and the trigger
// path's offset, so a trigger event and the signal it marks line up the way
// the instrument's documentation of its counters says.
//
// Written from the instrument's protocol, independently of the library.
//
// Thread-safety: none; the instrument calls it under its own mutex.

#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/zr/signal_scene.h"

namespace sim::zr {

// What the streaming word and the front-end words set up.
struct IQStreamSetup {
  int decimation = 1;          // the unit's decimation, 1..8
  bool lteRates = false;       // 61.44 / 122.88 MS/s base rates
  bool networked = false;      // hi-res tuning word and network base rates
  std::uint16_t ncoWord = 0;   // USB models: NCO word of the streaming command
  std::uint64_t tuningWord = 0;  // networked models: registers 0x022, 0x023
  double loHz = 0.0;           // the LO the front-end words tune
};

class IQStreamSynth {
 public:
  // A tone at this level (dBm at the RF input) has amplitude 1.0 (16-bit
  // full scale, 32768); weaker ones scale with it. The flat fixture
  // calibration states a level offset of -20 log10|1 + 1j| (its IF filter's
  // taps sum to 1 + 1j, RF corrections 0 dB), so with this value a unit
  // carrying it reads every tone at its own level, as a calibrated unit does.
  static constexpr double kFullScaleDbm = -3.0103;
  static constexpr std::size_t kSamplesPerBlock = 2048;

  // The stream starts at clock count `clock` (250 MHz ticks).
  void Start(const IQStreamSetup& setup, std::uint64_t clock);

  // Writes the next 2048 samples into `block` and returns the clock count of
  // the stream position after them: the sample counter of the aux block that
  // follows. The stream runs without gaps whatever commands the unit works on.
  std::uint64_t Render(const SignalScene& scene, std::span<std::uint8_t, 8192> block);

  // The scene's tones are silent before this clock count (a burst that starts
  // at a trigger); nothing: always on.
  void GateTonesFrom(std::optional<std::uint64_t> clock) { gate_ = clock; }

  // Delivery pace of every stream of the process: 0 (the default) renders as
  // fast as the host asks; a share s > 0 holds each block back until its
  // samples would have been taken at s times the real rate, so that a host
  // build slower than the instrument (a sanitizer's) still keeps up.
  static void SetPacing(double realTimeShare);

  // The RF frequency at the centre of the stream (Hz).
  double TunedFrequency() const { return tuned_; }
  // 250 MHz ticks per stream sample, and the signal time (ticks) of stream
  // sample k.
  double TicksPerSample() const { return ticksPerSample_; }
  double SignalTick(std::uint64_t k) const;

 private:
  void WaitForPace() const;

  IQStreamSetup setup_;
  std::uint64_t startClock_ = 0;
  std::chrono::steady_clock::time_point startWall_;
  std::uint64_t sent_ = 0;      // samples rendered since Start
  double ticksPerSample_ = 5.0;
  double offsetTicks_ = 0.0;    // signal time of sample k: start + k x ticksPerSample + offset
  double tuned_ = 0.0;
  double rate_ = 50e6;
  std::optional<std::uint64_t> gate_;
  std::uint64_t noiseState_ = 0x9E3779B97F4A7C15ull;
  // The scene's tones inside the stream's band, for the block being
  // rendered: the phasor at its first sample and its turn per sample.
  struct Oscillator {
    std::complex<double> phasor;
    std::complex<double> step;
  };
  std::vector<Oscillator> oscillators_;
};

}  // namespace sim::zr
