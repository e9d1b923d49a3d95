#include "zr/core/model/sampling.h"
#include "zr/core/model/blocks.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <system_error>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/realtime_plan_correction.h"
#include "zr/engines/narrow_sweep/narrow_sweep_engine.h"

namespace zr {

namespace {

constexpr const char* kNarrowPlanSource = "sweep_narrow_plan";

constexpr int64_t kMinWindow = 4;
constexpr int64_t kMaxFFT = 33554432;
constexpr int kMinFFT = 64;
constexpr int kNarrowUnitsPerTransfer = 4;  // the list asks for whole 32 KiB transfers
// Spur rejection's second pass moves the LO one step up and the NCO by the
// same 39.0625 MHz (160 x 244.140625 kHz), so the analysed band stays.
constexpr uint32_t kNarrowSpurPassNcoOffset = 160;
// A capture longer than this many units could not be counted in samples.
constexpr int64_t kMaxUnits = INT_MAX / kUnitBlockSamples;
// The point count of a span wider than the transform: above every FFT size.
constexpr int kTooManyPoints = INT_MAX;

struct NarrowGeometry {
  double bandwidthBins = 0.0;
  double rate = 0.0;  // of the processed capture
  int64_t windowLength = 0;
  int fftSize = 0;
  double vbwWeight = 1.0;
  int64_t averages = 1;
  int64_t fetches = 0;  // units per pass
  double binSize = 0.0;
  int points = 0;
  int startBin = 0;
};

NarrowGeometry ComputeNarrowGeometry(const ZrSweepSettings& s, double captureRate, int d, int sw) {
  NarrowGeometry g;
  g.bandwidthBins = DSP::GetWindowBandwidth(ConvertNativeWindowType(s.window));
  g.rate = captureRate / d;
  // Limited while still a double: an RBW of 0 or below (the narrow plan is
  // not behind the configure call's RBW limits) gives no integer.
  const double window = std::clamp(std::trunc(g.rate * g.bandwidthBins / s.rbw), double{kMinWindow},
                                   double{kMaxFFT});
  g.windowLength = static_cast<int64_t>(window);
  g.windowLength -= g.windowLength % 2;
  g.fftSize = static_cast<int>(std::clamp<int64_t>(
      DSP::RoundUpPowerTwo(static_cast<int>(g.windowLength)), kMinFFT, kMaxFFT));

  // The setter keeps the VBW within this; a record filled otherwise must not
  // turn into endless averaging.
  g.vbwWeight = std::clamp(s.vbw / s.rbw, kMinSweepVBWToRBW, 1.0);
  g.averages = static_cast<int64_t>(std::ceil(1.0 / g.vbwWeight));
  const int64_t hop = g.fftSize / 4;
  int64_t samples = g.fftSize + (g.averages - 1) * hop;
  // The samples that fill the sweep time become extra FFT blocks.
  const auto fill =
      static_cast<int64_t>(s.sweepTime / (kUnitBlockSamples / g.rate) * kUnitBlockSamples);
  if (samples < fill) {
    g.averages = (fill - g.windowLength) / hop + 1;
    samples = fill;
  }
  // s units of the unit's stream make one unit after host decimation; one
  // more covers the host filter's delay.
  g.fetches = sw * NextMultipleOf(samples, kUnitBlockSamples) / kUnitBlockSamples + (sw > 1 ? 1 : 0);

  g.binSize = g.rate / g.fftSize;
  // A span wider than the transform takes no integer count of its bins.
  const double bins = std::floor(s.span / g.binSize + 0.5);
  if (!(bins <= g.fftSize)) {
    g.points = kTooManyPoints;
    return g;
  }
  const int whole = static_cast<int>(bins);
  g.points = whole % 2 == 0 ? whole + 2 : whole + 3;
  g.startBin = (g.fftSize - g.points) / 2;
  return g;
}

// What one acquisition holds in memory: one transfer of samples and its
// decimated output, the samples the processor keeps between transfers (two
// windows), the transform, and a min and a max trace a pass. No capture is
// held, so nothing here follows the sweep time.
double AcquisitionBytes(const NarrowGeometry& g, int passes, int softwareDecimation) {
  using Capture = instrument::NarrowSweepCapture<DeviceInterface, CommandList>;
  const double transfer = Capture::kRawSamples * (1.0 + (softwareDecimation > 1 ? 1.0 / softwareDecimation : 0.0));
  const double kept = 2.0 * static_cast<double>(g.windowLength);
  return sizeof(Cplx32f) * (transfer + kept + g.fftSize) + 2.0 * passes * sizeof(float) * g.fftSize;
}

}  // namespace

NarrowSweepPlan PlanNarrowSweep(const SweepPlanDevice& device, ZrSweepSettings& settings) {
  ALWAYS_ASSERT(kNarrowPlanSource, device.corrections != nullptr && device.frontEnd != nullptr);
  NarrowSweepPlan plan;
  plan.captureRate = device.IsNetworked() ? kNetworkSampleRate : kBaseSampleRate;
  plan.decimation = GetNarrowSweepDecimation(plan.captureRate, settings.span);
  CalculateDecimation(plan.decimation, plan.hardwareDecimation, plan.softwareDecimation);
  const NarrowGeometry g =
      ComputeNarrowGeometry(settings, plan.captureRate, plan.decimation, plan.softwareDecimation);
  // A span wider than the capture would ask for trace points beyond the
  // transform (at 100 MHz over USB: 2050 points of a 1024-point FFT).
  if (g.points > g.fftSize) {
    plan.status = zrInvalidConfigurationErr;
    return plan;
  }
  const int passes = settings.spurReject != zrFalse ? 2 : 1;
  if (g.fetches * passes + kNarrowUnitsPerTransfer > kMaxUnits) {
    plan.status = zrAllocationErr;
    return plan;
  }
  if (!PlanWithinBound(g.points, AcquisitionBytes(g, passes, plan.softwareDecimation))) {
    plan.status = zrInvalidConfigurationErr;
    return plan;
  }

  SweepSetup& setup = plan.setup;
  setup.fftSize = g.fftSize;
  setup.windowLength = static_cast<int32_t>(g.windowLength);
  setup.zeroPad = g.fftSize - setup.windowLength;
  setup.stepCount = 1;
  setup.unitsPerPass = static_cast<int32_t>(g.fetches);
  setup.passes = passes;
  setup.vbwWeight = g.vbwWeight;
  setup.averages = static_cast<int32_t>(g.averages);
  setup.usedBins = (g.fftSize / 32) * 25;
  setup.firstUsedBin = (g.fftSize - setup.usedBins) / 2;
  setup.startBin = g.startBin;

  const double center = settings.center;
  settings.actualRBW = g.rate * g.bandwidthBins / static_cast<double>(g.windowLength);
  settings.actualVBW = settings.vbw;
  settings.sweepSize = static_cast<uint32_t>(g.points);
  settings.actualStartFreq = center - g.binSize * (g.points / 2);
  settings.binSize = g.binSize;
  settings.windowBandwidth = g.bandwidthBins;

  // One tuning: the LO step of the centre, the NCO onto it.
  plan.loStep = GetClosestLOStep(center);
  PatchSetup& patch = plan.patch;
  int ncoWord = 0;
  GetLOParamsWithLOStep(center, plan.loStep, patch.loFrequencyMHz, ncoWord, patch.tunedFrequency);
  patch.ncoWord = static_cast<uint32_t>(ncoWord);
  patch.decimation = plan.hardwareDecimation;

  const Corrections& corrections = *device.corrections;
  LORFSetup lorf;
  lorf.mode = 1;
  lorf.rfHz = plan.loStep * kLOStepHz;
  lorf.loHz = patch.loFrequencyMHz * 1e6;
  lorf.atten = corrections.GetBestRFAtten(device.rfConfig);
  lorf.gain = corrections.GetRoughGain(plan.loStep);
  lorf.firstStep = 0;
  lorf.lastStep = 500;
  lorf.loIndex = 5 * plan.loStep;
  double ifGain = 0.0;
  corrections.GetIFCorrections(plan.loStep, patch.ifTaps.data(), true, ifGain);
  patch.levelOffset =
      static_cast<float>(ifGain + corrections.GetRFCorrection(lorf.atten, plan.loStep));

  TraceCorrection trace = PlanTraceCorrection(device, center, plan.loStep, settings.actualStartFreq,
                                              g.binSize, g.points, settings.scale == zrScaleLin);
  patch.useCorrection = trace.useCorrection;
  patch.correction = trace.correction;
  lorf.preselector = trace.preselector ? 1 : 0;
  lorf.filter = trace.filter;
  if (trace.preselector &&
      !(trace.filterLowHz <= settings.actualStartFreq &&
        settings.actualStartFreq + g.points * g.binSize <= trace.filterHighHz)) {
    plan.status = zrSpanLimited;
  }

  CommandList& list = plan.sweepList;
  const auto h = static_cast<uint8_t>(plan.hardwareDecimation);
  const auto fetches = static_cast<int>(g.fetches);
  list.AddUpdateAuxFromFX3Hack();
  list.AddDisableRealTime();
  device.frontEnd->ConfigureLORF(list, lorf);
  list.AddFIRCoeffs(static_cast<int>(lorf.band), static_cast<int>(lorf.ifPathOrSubBand),
                    patch.ifTaps.data(), device.IsZR90());
  list.AddInitiateStreamingIQ(h, static_cast<uint16_t>(ncoWord), false);
  list.AddFetchStreamingIQ(fetches);
  if (passes == 2) {
    if (trace.preselector) {
      // The preselector keeps the LO-related spurs out: the same tuning twice.
      list.AddFetchStreamingIQ(fetches);
    } else {
      const bool moveLO = plan.loStep >= 4;
      const int step2 = moveLO ? plan.loStep + 1 : plan.loStep;
      lorf.rfHz = step2 * kLOStepHz;
      lorf.loHz = (patch.loFrequencyMHz + (moveLO ? kLOStepHz / 1e6 : 0.0)) * 1e6;
      lorf.loIndex = 5 * step2;
      device.frontEnd->ConfigureLORF(list, lorf);
      list.AddFIRCoeffs(static_cast<int>(lorf.band), static_cast<int>(lorf.ifPathOrSubBand),
                        patch.ifTaps.data(), device.IsZR90());
      const uint32_t word2 = (patch.ncoWord + (moveLO ? kNarrowSpurPassNcoOffset : 0)) % 65536;
      list.AddInitiateStreamingIQ(h, static_cast<uint16_t>(word2), false);
      list.AddFetchStreamingIQ(fetches);
    }
  }
  while (list.GetTotalXferCount() % kNarrowUnitsPerTransfer != 0) list.AddFetchStreamingIQ();
  list.AddStopStreamingIQ();
  return plan;
}

ZrStatus BuildNarrowSweepEngineFromPlan(const SweepPlanDevice& device, ZrSweepSettings& settings,
                                        SweepEngineHost& sweepDevice, DeviceInterface& transport,
                                        std::unique_ptr<NarrowSweepEngine>& engine) {
  engine.reset();
  try {
    const NarrowSweepPlan plan = PlanNarrowSweep(device, settings);
    if (plan.status < zrNoError) return plan.status;
    EnablePendingBandPower(*device.frontEnd, transport);
    engine = std::make_unique<NarrowSweepEngine>(sweepDevice, transport, settings, plan);
    return plan.status;
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  } catch (const std::system_error&) {
    return zrAllocationErr;
  }
}

}  // namespace zr
