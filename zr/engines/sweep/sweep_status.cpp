/*
 * Reduces a finished sweep's flags and device state to one status code; an earlier test hides the
 * later ones, so line order is priority.
 */
#include "zr/engines/sweep/sweep_status.h"

namespace zr {

ZrStatus SweepCompletionStatus(SweepEngineHost& device, const instrument::SweepFlags& flags) {
  if (device.HasSyncIssues()) return zrSyncErr;
  if (flags.cpuExceeded) return zrCPULimited;
  if (flags.uncal) return zrUncalData;
  if (flags.adcOverflow) return zrAdcOverflow;
  if (device.StatusReader().TemperatureDrift()) return zrTempDrift;
  return zrNoError;
}

}  // namespace zr
