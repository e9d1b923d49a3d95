/*
 * Derives a stream's tuning and trace shape from the centre frequency alone.
 */
#include "kq/engines/iq/iq_plan.h"

#include "kq/core/model/streams.h"

namespace kq {

StreamSetup PlanStreamSetup(double centerFreq) {
  return StreamSetup{centerFreq + kNominalIFHz, kStreamSweepLength, kStreamBinHz};
}

std::optional<StreamSetup> PlanIQStream(const Settings& settings, int maxDecimationLog2) {
  // With a maximum of 4, exponents 0 to 4 pass and 5 is refused.
  if (settings.iqDecimationLog2 < 0 || settings.iqDecimationLog2 > maxDecimationLog2) return std::nullopt;
  return PlanStreamSetup(settings.centerFreq);
}

}  // namespace kq
