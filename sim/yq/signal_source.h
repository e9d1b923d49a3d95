#pragma once

// SignalSource: the signals at a simulated YQ70's RF input, digitised as the
// unit's front end, tuned by the words it was sent, would digitise them.
//
// Each data packet is formed from the tuning that the front-end words so far
// decode to (tuning_decoder.h): a tone inside the decoded band's RF range and
// within half the stream's rate of the tuned frequency appears at
// (tone - tuned) in the complex stream, or at (tuned - tone) where the band
// delivers its RF mirrored (band 0 samples RF directly at 122.88 MHz, its
// spectrum inverted about the tuned IF). Everything else is filtered away.
// Phases run on the unit's clock, so a tone is continuous across packets.
// The packet whose first sample the unit's clock names t carries the input
// of tick t + PipelineTicks (instrument.h). A tone may start at a
// tick of the unit's clock, so that a test can see an edge in the stream.
//
// Levels: the unit's gain is flat, the one the fixture's flat calibration
// image describes, so a tone of P dBm reads P dBm through that image: its
// complex amplitude is 10^((P + 3.01) / 20) of full scale (32768 counts),
// the 3.01 dB being the image's IF gain figure. Noise is complex Gaussian with the given
// total power per sample (dB of full scale), from a fixed seed: each packet
// a run, from a random start, of a pool of values drawn once.
//
// Thread-safety: the setters may be called from any thread while the unit
// streams; Fill runs under the unit's lock. One mutex guards the scene.

#include <complex>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sim/yq/sample_source.h"
#include "sim/yq/tuning_decoder.h"

namespace sim::yq {

struct Tone {
  double frequencyHz = 0.0;
  double levelDbm = -20.0;
  std::uint64_t startTick = 0;  // silent before this tick of the unit's clock
};

class SignalSource final : public SampleSource {
 public:
  void SetTones(std::vector<Tone> tones);
  // Total noise power of a sample, dB of full scale; none by default.
  void SetNoise(std::optional<double> dbfs);

  void Fill(const SampleBlock& block, PacketValues iq) override;

 private:
  // The decoded tuning, following the unit's word record as it grows.
  const DecodedTuning& Tuning(const SampleBlock& block);

  std::mutex mutex_;
  std::vector<Tone> tones_;
  std::optional<double> noiseDbfs_;
  std::mt19937 random_{20240101};
  FrontEndState frontEnd_;
  std::size_t wordsApplied_ = 0;
  std::uint64_t runsApplied_ = 0;
  DecodedTuning tuning_;
  // A tone audible in the packet being formed: from sample `first` on.
  struct Oscillator {
    std::size_t first;
    std::complex<double> phasor;
    std::complex<double> turn;
  };
  std::vector<Oscillator> oscillators_;
  std::vector<double> re_, im_;  // one packet of several tones, before rounding
};

}  // namespace sim::yq
