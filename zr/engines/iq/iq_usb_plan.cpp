/*
 * Turns I/Q settings into the command lists and tuning for a USB stream, then has an engine built
 * on them. The plan splits the decimation between unit and host, tunes the LO and NCO, and totals
 * the level offset from the gains found on the way. The start list is meant to go out once, the
 * fetch list for every transfer.
 */
#include <memory>

#include "zr/core/frontend/lorf.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/iq/iq_plan_common.h"
#include "zr/core/settings/iq_plan_rates.h"
#include "zr/engines/iq/iq_usb_engine.h"

namespace zr {

namespace {

// Widest band the USB stream passes undecimated, and the share of the rate
// usable once the unit decimates (Hz, fraction).
constexpr double kMaxBandwidthUndecimated = 41.5e6;
constexpr double kUsableShareDecimated = 0.768;
// Every transfer is 64 units of 8192 bytes at the full rate.
constexpr int kUsbUnitsAtHw1 = 64;

}  // namespace

IQUSBPlan PlanIQUSB(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                    IQSettings& settings) {
  IQUSBPlan plan;
  const double baseRate = GetSampleRateUSB(settings.sampleRateMode);
  const double rate = baseRate / settings.decimation;
  // At a 50 MS/s base rate, decimation 4 leaves 12.5 MS/s and a limit of 9.6 MHz.
  const Split split = OpenPlan(
      settings, baseRate, settings.decimation == 1 ? kMaxBandwidthUndecimated : kUsableShareDecimated * rate);

  // The grid step is sought half an output rate above the centre: 25 MHz at 50 MS/s undecimated.
  int step = GetClosestLOStep(settings.center + rate / 2);
  double loMHz = 0.0, tuned = 0.0;
  int ncoWord = 0;
  GetLOParamsWithLOStep(settings.center, step, loMHz, ncoWord, tuned);
  LORFSetup record = zr::TuningRecord(device, step * kLOStepHz, loMHz * 1e6, step, 5 * step);

  std::array<Cplx32f, kIFTapCount> ifTaps{};
  const double ifGain = IFCorrections(device, step, ifTaps);
  double preselectorDb = 0.0;
  // A preselector status does not stop planning; it travels in the plan and is returned once the
  // engine is built.
  plan.status = ApplyPreselector(device, settings, false, step, record, preselectorDb);

  plan.tuning.hwDecimation = split.hw;
  // The frequency actually reached, not the requested centre, so that the host can shift the
  // remainder.
  plan.tuning.tunedFrequency = tuned;
  plan.tuning.levelOffsetDb = LevelOffset(device, step, record, ifGain, preselectorDb);

  plan.start.AddDisableRealTime();
  zr::AddFrontEnd(device, gpioSwitching, settings, record, ifTaps, plan.start);
  plan.start.AddInitiateStreamingIQ(static_cast<uint8_t>(split.hw), static_cast<uint16_t>(ncoWord),
                                    IsLTERateFamily(settings.sampleRateMode));

  // One packet, re-sent for every transfer: the I/Q units, then the aux block.
  plan.fetch.AddUpdateAuxFromFX3Hack();
  // With hw 8 this asks for 7 I/Q units, and the aux block makes 8. The engine sizes its transfers
  // by the same formula, so change both together.
  plan.fetch.AddFetchStreamingIQ(kUsbUnitsAtHw1 / split.hw - 1);
  plan.fetch.AddFetchAux();
  return plan;
}

ZrStatus BuildIQUSBEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                  IQEngineHost& host, IQSettings& settings,
                                  std::unique_ptr<IQEngineInterface>& engine) {
  // Planning takes the settings by mutable reference, so it must run before the engine is built
  // from them.
  const IQUSBPlan plan = PlanIQUSB(device, gpioSwitching, settings);
  const ZrStatus built = InstallEngine(device, host.Transport(), engine, [&] {
    return std::make_unique<IQUSBEngine>(host, settings, plan.tuning, plan.start, plan.fetch);
  });
  // A build failure outranks the plan's own status.
  return built != zrNoError ? built : plan.status;
}

}  // namespace zr
