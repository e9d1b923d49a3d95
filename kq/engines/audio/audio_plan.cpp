/*
 * Vets the audio settings before handing over to the I/Q planner.
 */
#include "kq/engines/audio/audio_plan.h"

#include "instrument/engines/audio/audio_demod.h"

namespace kq {

std::optional<StreamSetup> PlanAudioStream(const Settings& settings) {
  const double center = settings.audio.centerFreq;
  // Written as a negated range so that a NaN centre is refused too.
  if (!(center >= 0.0 && center <= settings.maxFreq)) return std::nullopt;
  if (!instrument::AudioDemodulator::UsableIFBandwidth(settings.audio.ifBandwidth)) return std::nullopt;
  return PlanStreamSetup(settings.centerFreq);
}

}  // namespace kq
