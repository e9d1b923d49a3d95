#pragma once

// Steps the USB and network I/Q plans share (iq_plan.h).

#include <array>
#include <memory>

#include "dsp/types.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/frontend/lorf_setup.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/iq/iq_engine_interface.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

struct Split {
  int hw = 1;  // the unit's decimation
  int sw = 1;  // the host's
};

// Splits the decimation, writes the output rate into the settings and keeps
// the bandwidth within 1 % of the rate and maxBandwidth.
Split OpenPlan(IQSettings& settings, double baseRate, double maxBandwidth);

// The front-end record of a single-frequency tuning step (mode 3).
LORFSetup TuningRecord(const SweepPlanDevice& device, double gridHz, double loHz, int step, int loIndex);

// The preselector, when the device has it on and the centre is in its range
// (up to 645 MHz): selects the filter, adds its offset to levelOffsetDb, and
// past step 16 with the top filter uses step 16's gain (and, when
// stepFollows, step 16 for the rest of the plan). 5 when the band leaves
// the filter, else 0.
ZrStatus ApplyPreselector(const SweepPlanDevice& device, const IQSettings& settings, bool stepFollows,
                          int& step, LORFSetup& record, double& levelOffsetDb);

// The IF correction taps of the step; returns their gain (dB).
double IFCorrections(const SweepPlanDevice& device, int step, std::array<Cplx32f, kIFTapCount>& ifTaps);
// The level offset (dB): IF gain, the RF correction of `step` at the record's
// attenuation, and what the preselector added.
float LevelOffset(const SweepPlanDevice& device, int step, const LORFSetup& record, double ifGainDb,
                  double preselectorDb);

// Trigger edge, LO and RF words, IF taps and the GPIO pattern: the part of
// the start list both plans share.
void AddFrontEnd(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, const IQSettings& settings,
                 LORFSetup& record, const std::array<Cplx32f, kIFTapCount>& ifTaps, CommandList& start);

// Powers any ZR90 band the tuning needs, then builds the engine in `engine`
// (the previous one destroyed first). -13 when it could not be built.
template <typename Build>
ZrStatus InstallEngine(const SweepPlanDevice& device, DeviceInterface& transport,
                       std::unique_ptr<IQEngineInterface>& engine, Build&& build) {
  engine.reset();
  EnablePendingBandPower(*device.frontEnd, transport);
  try {
    engine = build();
  } catch (const std::exception&) {
    engine.reset();
    return zrAllocationErr;
  }
  return zrNoError;
}

}  // namespace zr
