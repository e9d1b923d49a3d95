/*
 * Looks up the tuning nearest a centre, gathers its corrections, and appends the matching
 * front-end words and filter taps to the caller's open packet, leaving the start of the stream to
 * the caller.
 */
#include "yq/engines/iq/iq_tuning_plan.h"

#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"

namespace yq {

PatchSetup AddIQTuning(double centre, int atten, const Corrections& corrections, YQ70Config& frontEnd,
                       CommandList& command) {
  IQTuning tuning;
  GetIQTuning(centre, tuning);
  PatchSetup patch;
  patch.loStep = tuning.step;
  patch.loFreq = tuning.loFreq;
  patch.tunedFreq = tuning.tunedFreq;
  double ifGain = 0.0;
  // Fills the taps that are both sent to the unit below and returned in the patch.
  corrections.GetIFCorrections(tuning.step, tuning.correctionChannel, patch.taps.data(), ifGain);
  patch.gainOffset = static_cast<float>(ifGain + corrections.GetRFCorrection(atten, tuning.step));

  uint32_t words[YQ70Config::kMaxConfigureWords];
  // Attenuation is passed as five times the index, so index 2 becomes 10.
  const int count = frontEnd.Configure(words, tuning.loFreq, tuning.rfFreq, corrections.GetRoughGain(tuning.step),
                                       5 * atten, tuning.channel);
  command.AddWords(words, count);
  command.AddFIRCoeffs(patch.taps.data());
  return patch;
}

}  // namespace yq
