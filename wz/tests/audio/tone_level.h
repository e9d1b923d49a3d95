#pragma once

// The power of one audio frequency in a block of the audio engine's output,
// for the audio tests.

#include <cmath>
#include <numbers>
#include <vector>

#include "wz/engines/audio/audio_engine.h"

namespace wz_test {

// Power of `hz` in a block of 32 kHz audio (Goertzel), per sample.
inline double ToneLevel(const std::vector<float>& audio, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / wz::AudioEngine::kAudioRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (float x : audio) {
    const double s = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(audio.size());
}

}  // namespace wz_test
