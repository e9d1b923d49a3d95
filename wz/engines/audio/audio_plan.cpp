/*
 * Fills the plan for one fixed stream frame; only its frequencies depend on the settings.
 */
#include "wz/engines/audio/audio_plan.h"

#include "wz/engines/audio/audio_engine.h"
#include "wz/engines/sweep/fft_size.h"

namespace wz {
namespace {

constexpr double kStreamSpan = 20e6;

}  // namespace

void PlanAudio(Settings& s, double oscRatio, double grid, SweepInfo& info) {
  info.sweepLength = 1024;
  info.fftSize = 4096;
  // 1024 of these bins span exactly the 20 MHz of kStreamSpan.
  info.binSize = 19531.25;
  info.narrowFactor = 1;
  info.startBin = 0;
  info.loStep = 200;
  info.binOffset = 0;
  info.samplesPerStep = AudioEngine::kTransferSamples;
  s.span = kStreamSpan;
  // Dividing by oscRatio comes first, so the grid applies on the uncorrected scale; startFrequency
  // multiplies the ratio back in.
  s.center = RoundToInt(s.audio.centerFrequency / oscRatio / grid) * grid;
  info.firstCenter = s.center;
  s.start = s.center - kStreamSpan / 2;
  s.stop = s.center + kStreamSpan / 2;
  info.startFrequency = s.start * oscRatio;
}

}  // namespace wz
