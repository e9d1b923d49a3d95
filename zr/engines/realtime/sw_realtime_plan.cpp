/*
 * Plans a software real-time measurement and builds the engine that runs it. The plan goes from
 * the resolution bandwidth to the FFT size, then to the image columns, the tuning and the
 * corrections, and ends with the command lists that start and fetch the stream. Each stage uses
 * results of those before it, and the values actually reached are written back into the caller's
 * settings.
 */
#include <algorithm>
#include <new>
#include <system_error>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/sampling.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/engines/realtime/realtime_plan_correction.h"
#include "zr/engines/realtime/sw_realtime_engine.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace zr {

namespace {

constexpr double kSwMinRBW = 1500.0;
constexpr double kSwMaxRBW = 800000.0;
constexpr int kSwMinFFT = 128;
constexpr int kSwMaxFFT = 65536;
// Columns keep no more than 1023 points: the image stays 512..1023 wide.
constexpr int kOneBinColumnLimit = 1022;
constexpr int kMaxHalvedWidth = 2047;
constexpr int kNetworkedDecimation = 4;  // 200 MS/s to 50 MS/s
constexpr int kFetchUnits = 127;         // with one aux block: 1 MiB per fetch

struct Columns {
  int binsPerColumn = 1;
  int width = 0;
};

// One bin per column while that keeps the image below 1024 columns; else
// halve until the width before the last halving was at most 2047.
Columns ColumnsFor(int bins) {
  // Two extra bins allow for the rounding at both ends of the span. 1021 bins give 1023 columns of
  // one bin; 1022 bins start at 1024 and are halved once to 512 columns of two; 2046 bins start at
  // 2048 and are halved twice to 512 columns of four.
  Columns c{1, bins + 2};
  if (bins < kOneBinColumnLimit) return c;
  int before;
  do {
    before = c.width;
    c.binsPerColumn *= 2;
    c.width /= 2;
  } while (before > kMaxHalvedWidth);
  return c;
}

}  // namespace

SWRealTimePlan PlanSWRealTime(const SweepPlanDevice& device, ZrRealTimeSettings& settings) {
  SWRealTimePlan plan;
  instrument::RealTimeSetup& setup = plan.setup;

  const double rbw = std::clamp(settings.rbw, kSwMinRBW, kSwMaxRBW);
  const double windowBandwidth = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));
  settings.windowBandwidth = windowBandwidth;
  // A window bandwidth of 2 bins and an RBW of 10 kHz give n = 10000, an FFT of 16384 and 6384
  // points of zero padding. At 1.5 kHz, n = 66666 would need 131072 points, so window and FFT both
  // stop at 65536 and the actual RBW becomes about 1526 Hz.
  int n = static_cast<int>(windowBandwidth * kBaseSampleRate / rbw);
  n -= DSP::IsOdd(n);
  const int p = DSP::RoundUpPowerTwo(n);
  const int fftSize = std::clamp(p, kSwMinFFT, kSwMaxFFT);
  plan.windowLength = p < kSwMinFFT ? kSwMinFFT : (p > kSwMaxFFT ? kSwMaxFFT : n);
  setup.fftSize = fftSize;
  setup.zeroPad = fftSize - plan.windowLength;

  const double binSize = kBaseSampleRate / fftSize;
  settings.actualRBW = windowBandwidth * kBaseSampleRate / plan.windowLength;
  settings.binSize = binSize;
  settings.frameHeight = instrument::rtimage::kFrameHeight;
  // With a new FFT every N/2 samples, an event lasting 1.5 N samples contains at least one whole
  // FFT wherever it begins; for N = 1024 that is 30.72 us.
  settings.poi = 1.5 * fftSize / kBaseSampleRate;

  const double center = settings.center;
  const double span = settings.span;
  const Columns columns = ColumnsFor(DSP::RoundToInt(span / kBaseSampleRate * fftSize));
  setup.binsPerColumn = columns.binsPerColumn;
  settings.frameWidth = columns.width;
  // Taken from the halved width, so the trace always fills whole columns: 4000 bins become 1000
  // columns of 4.
  settings.sweepSize = columns.binsPerColumn * columns.width;
  plan.hardwareDecimation = device.IsNetworked() ? kNetworkedDecimation : 1;

  // Tuning: the LO step of the span's upper edge, the NCO onto the centre.
  plan.loStep = GetClosestLOStep(center + span / 2);
  const Corrections& corrections = *device.corrections;
  PatchSetup& patch = plan.patch;
  double ifGain = 0.0;
  corrections.GetIFCorrections(plan.loStep, patch.ifTaps.data(), true, ifGain);
  int ncoWord = 0;
  GetLOParamsWithLOStep(center, plan.loStep, patch.loFrequencyMHz, ncoWord, patch.tunedFrequency);
  patch.ncoWord = static_cast<uint32_t>(ncoWord);
  patch.decimation = plan.hardwareDecimation;

  // Each spectrum is stored from f0 - 25 MHz up; the first column starts on
  // a multiple of D bins.
  const double start = center - span / 2;
  // Bin N/2 is the tuned frequency. Adding 1 before the cut puts the first bin at or below the
  // requested start: for N = 1024, a 40 MHz span and exact tuning, 409.6 becomes 410 and the start
  // bin is 102, about 19.5 kHz below the start. Dividing by the bins per column then rounds down
  // to a column edge.
  setup.startColumn =
      (fftSize / 2 - static_cast<int>((patch.tunedFrequency - start) / binSize + 1.0)) /
      columns.binsPerColumn;
  setup.startBin = setup.startColumn * columns.binsPerColumn;
  settings.actualStartFreq = patch.tunedFrequency - kBaseSampleRate / 2 + setup.startBin * binSize;

  const int atten = corrections.GetBestRFAtten(device.rfConfig);
  patch.levelOffset = static_cast<float>(ifGain + corrections.GetRFCorrection(atten, plan.loStep));
  // Planned after the start frequency and sweep size are settled, because the correction has to
  // line up with the trace point by point.
  TraceCorrection trace =
      PlanTraceCorrection(device, center, plan.loStep, settings.actualStartFreq, binSize,
                          settings.sweepSize, settings.scale == zrScaleLin);
  patch.useCorrection = trace.useCorrection;
  patch.correction = trace.correction;
  // The preselector's filter does not cover the whole span. This is a warning only: planning goes
  // on and the engine is still built.
  if (trace.preselector &&
      (trace.filterHighHz < center + span / 2 || trace.filterLowHz > settings.actualStartFreq)) {
    plan.status = zrSpanLimited;
  }

  LORFSetup lorf;
  lorf.mode = 2;
  lorf.rfHz = plan.loStep * kLOStepHz;
  lorf.loHz = patch.loFrequencyMHz * 1e6;
  lorf.atten = atten;
  lorf.gain = corrections.GetRoughGain(plan.loStep);
  lorf.preselector = trace.preselector ? 1 : 0;
  lorf.filter = trace.filter;
  lorf.firstStep = 0;
  lorf.lastStep = 500;
  lorf.loIndex = 5 * plan.loStep;

  CommandList& startList = plan.start;
  startList.AddDisableRealTime();
  device.frontEnd->ConfigureLORF(startList, lorf);
  // Has to follow ConfigureLORF, since the band and path are read back from `lorf` and are not set
  // above.
  startList.AddFIRCoeffs(static_cast<int>(lorf.band), static_cast<int>(lorf.ifPathOrSubBand),
                         patch.ifTaps.data(), device.IsZR90());
  startList.AddInitiateStreamingIQ(static_cast<uint8_t>(plan.hardwareDecimation),
                                   static_cast<uint16_t>(ncoWord), false);
  // The fetched data are 127 units and then the aux block, the layout by which the engine finds
  // the aux data in each transfer.
  plan.fetch.AddUpdateAuxFromFX3Hack();
  plan.fetch.AddFetchStreamingIQ(kFetchUnits);
  plan.fetch.AddFetchAux();
  return plan;
}

ZrStatus BuildSWRealTimeEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& engineDevice,
                                       DeviceInterface& transport, ZrRealTimeSettings& settings,
                                       std::unique_ptr<RealTimeEngineInterface>& engine) {
  // Ends the old engine, if this pointer owned the last one, before the unit is set up anew, and
  // leaves the pointer null if building fails.
  engine.reset();
  try {
    const SWRealTimePlan plan = PlanSWRealTime(device, settings);
    EnablePendingBandPower(*device.frontEnd, transport);
    engine = std::make_unique<SWRealTimeEngine>(engineDevice, transport, plan.start, plan.fetch,
                                                settings, plan.setup, plan.patch);
    // May be zrSpanLimited, in which case the caller still has a running engine.
    return plan.status;
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  } catch (const std::system_error&) {
    return zrAllocationErr;
  }
}

}  // namespace zr
