/*
 * Chooses one correction curve for a trace and evaluates it at every point, in dB or converted in
 * place to linear factors. The preselector takes precedence: on LO step 0 its filter response
 * replaces the low-frequency flatness.
 */
#include "zr/engines/realtime/realtime_plan_correction.h"

#include "dsp/level.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/calibration/corrections_preselector.h"

namespace zr {

TraceCorrection PlanTraceCorrection(const SweepPlanDevice& device, double centerHz, int loStep,
                                    double startHz, double binHz, int points, bool linear) {
  TraceCorrection c;
  const Corrections& corrections = *device.corrections;
  if (device.preselector && centerHz <= kPreselectorTopHz) {
    c.preselector = true;
    c.filter = GetBestPreselectorFilter(centerHz, loStep);
    double width = 0.0;
    zr::PreselectFilterInfo(c.filter, c.filterLowHz, c.filterHighHz, width);
    c.correction = corrections.GetPreselCorrection(c.filter, startHz, binHz, points);
  } else if (loStep == 0) {
    c.correction = corrections.GetLowFreqFlatness(startHz, binHz, points);
  } else {
    // Leaves useCorrection false and the vector empty, so callers must test the flag before
    // reading values.
    return c;
  }
  c.useCorrection = true;
  if (linear) DSP::DBCalToLin_32f(c.correction.mem, points);
  return c;
}

}  // namespace zr
