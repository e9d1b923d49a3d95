/*
 * Turns a requested span, RBW, window and level range into the instrument's real-time set-up, then
 * builds and installs the engine that runs it. The FFT length is settled first; bin size, column
 * width, start bin and register words all derive from it, so the order of the steps matters.
 * Results leave by two routes: the plan, with its registers and command lists for the engine, and
 * the settings record, updated in place. Planning only fills lists; the unit is first touched when
 * the build step powers the bands and constructs the engine.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <system_error>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/sampling.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/hw_realtime_engine.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "instrument/engines/realtime/persistence_accumulator.h"
#include "zr/engines/sweep/unit_window.h"

namespace zr {

namespace {

constexpr double kHwMinRBW = 30000.0;
constexpr double kHwMaxRBW = 10e6;
constexpr int kHwMinFFT = 512;
// The frame memory holds 768 columns; the plan aims at no fewer than half.
constexpr int kMinColumns = 384;
// The LO sits this far above the span's upper edge, on the 7.8125 MHz grid.
constexpr double kLOMargin = 15625000.0;
// The networked models count FFT bins from 2.
constexpr int kNetworkedBinOffset = 2;
// Frame segments and trace segments of one fetch, each 8192 bytes.
constexpr int kFrameSegments = 48;
constexpr int kTraceSegments = 8;
constexpr uint16_t kSegmentWaitClocks = 100;
constexpr int kAuxBlocksPerFetch = 4;

uint32_t FloatBits(double value) { return std::bit_cast<uint32_t>(static_cast<float>(value)); }

// The order of the fetches fixes the layout of the block the engine parses. 48 frame segments of
// 8192 bytes give 393,216 bytes (768 x 256 cells of 2 bytes), 8 trace segments give 65,536 and the
// 4 aux blocks the remaining 32,768, in total 491,520. Changing a count here means changing the
// engine's block constants too.
void BuildFetchList(CommandList& fetch) {
  fetch.AddUpdateAuxFromFX3Hack();
  fetch.AddInitiateRealTimeSweep(0);
  for (int i = 0; i < kFrameSegments; ++i) {
    fetch.AddInitiateRealTimeFrameSegment(i);
    fetch.AddWait(kSegmentWaitClocks);
    fetch.AddFetchRealTimeFrameSegment();
  }
  for (int i = 0; i < kTraceSegments; ++i) fetch.AddFetchRealTimeSweepSegment(i);
  fetch.AddFetchAux(kAuxBlocksPerFetch);
}

}  // namespace

HWRealTimePlan PlanHWRealTime(const SweepPlanDevice& device, ZrRealTimeSettings& settings) {
  HWRealTimePlan plan;
  instrument::RealTimeSetup& setup = plan.setup;

  // FFT length from the RBW; the clamped RBW is not written back.
  const double rbw = std::clamp(settings.rbw, kHwMinRBW, kHwMaxRBW);
  const DSP::SpectrumWindowType windowType = ConvertNativeWindowType(settings.window);
  const double windowBandwidth = DSP::GetWindowBandwidth(windowType);
  settings.windowBandwidth = windowBandwidth;
  // With a window bandwidth of 2 and an RBW of 100 kHz, n is 5000, the FFT length 8192 and the
  // zero padding 3192. When the power of two exceeds the unit's maximum, the window is cut to the
  // full FFT length and the padding is 0, so the actual RBW comes out wider than the one asked
  // for.
  int n = static_cast<int>(windowBandwidth * kClockRate / rbw);
  n -= DSP::IsOdd(n);
  const int p = DSP::RoundUpPowerTwo(n);
  const int fftSize = std::clamp(p, kHwMinFFT, kMaxUnitFFTSize);
  plan.windowLength = p > kMaxUnitFFTSize ? kMaxUnitFFTSize : n;
  setup.fftSize = fftSize;
  setup.zeroPad = fftSize - plan.windowLength;

  float windowSum = 0.0f;
  plan.integerWindow = UnitWindow(windowType, plan.windowLength, fftSize, windowSum);
  setup.windowGainDb =
      static_cast<float>(20.0 * std::log10(fftSize / static_cast<double>(windowSum)));
  // Relative to a 2048-point FFT: 16384 points give 18.06 dB, 512 points give -12.04 dB.
  setup.fftGainDb = static_cast<float>(6.02 * DSP::Log2(fftSize / 2048.0));

  // LO above the span; calibration step from its index.
  const double center = settings.center;
  const double span = settings.span;
  const LOIndexTuning lo = GetLOIndexTuning(center + span / 2 + kLOMargin);
  plan.loHz = lo.loHz;
  plan.loIndex = lo.loIndex;
  plan.correctionStep = lo.correctionStep;

  const Corrections& corrections = *device.corrections;
  Cplx32f taps[Corrections::kIFTaps];
  double ifGain = 0.0;
  corrections.GetIFCorrections(plan.correctionStep, taps, false, ifGain);
  const int atten = corrections.GetBestRFAtten(device.rfConfig);
  const int gain = corrections.GetRoughGain(plan.correctionStep);
  plan.levelOffset =
      static_cast<float>(ifGain + corrections.GetRFCorrection(atten, plan.correctionStep));

  // Columns: D bins each, halved until the frame is at least 384 wide.
  int binsPerColumn = fftSize >= 1024 ? fftSize / 1024 : 1;
  // For 16384 bins and a 40 MHz span, D starts at 16 with 163 columns, then 8 gives 327 and 4
  // gives 655, where the loop stops. Halving happens only below 384 columns, so it cannot push the
  // width past 768. At D = 1 the loop ends even if the image is still narrower than 384.
  double columnWidth = kClockRate / (fftSize / binsPerColumn);
  int width = static_cast<int>(span / columnWidth);
  while (binsPerColumn >= 2 && width < kMinColumns) {
    binsPerColumn /= 2;
    columnWidth /= 2;
    width = static_cast<int>(span / columnWidth);
  }
  setup.binsPerColumn = binsPerColumn;

  // Bin 0 of the instrument's spectrum sits 250 MHz below the LO.
  const double binSize = kClockRate / fftSize;
  const int startBin = DSP::RoundToInt((center - span / 2 - (plan.loHz - kClockRate)) / binSize);
  const int startBinMod = startBin % 65536;
  // Only the register word carries the networked offset; the engine's set-up keeps the plain
  // index.
  const int startBinSent = startBinMod + (device.IsNetworked() ? kNetworkedBinOffset : 0);
  setup.startBin = startBinMod;
  setup.startColumn = 0;
  // A bin width of 15258.8 Hz (16384 points) gives 1017.
  setup.fftsPerFrame = static_cast<int>(2 * binSize / 30);

  // Uses the final window length, so rounding to even and the cut at the maximum both show in the
  // reported RBW.
  settings.actualRBW = windowBandwidth * kClockRate / plan.windowLength;
  // Rounded to a multiple of the width so that each column covers a whole number of points: 2621
  // points at 655 columns become 2620, 4 per column.
  settings.sweepSize =
      DSP::RoundToClosestMultiple(static_cast<int>(span / kClockRate * fftSize), width);
  settings.frameWidth = width;
  settings.frameHeight = instrument::rtimage::kFrameHeight;
  settings.actualStartFreq =
      plan.loHz - kClockRate + binSize * (startBinMod + kNetworkedBinOffset);
  settings.binSize = binSize;
  settings.poi = 1.5 * fftSize / kClockRate;

  // The instrument's pixel mapping: row = (x / 10 + offset) x gain, with x
  // its uncorrected level in dB, so that rows span frameScale dB up to
  // frameRef once the level offset and the FFT and window gains are counted.
  const double ref = settings.frameRef;
  const double scale = settings.frameScale;
  const uint32_t detectorMode = settings.detector == zrDetectorAverage ? 3 : 1;
  plan.registers.reg30 = static_cast<uint32_t>(fftSize);
  // This offset puts frameRef - frameScale on row 0. With a scale of 100 dB the gain below is
  // 25.5, so the top of the range lands on (100 / 10) x 25.5 = row 255.
  plan.registers.reg31 =
      FloatBits(-(ref - scale + setup.fftGainDb - setup.windowGainDb - plan.levelOffset) / 10.0);
  plan.registers.reg32 = FloatBits(25.5 / (scale / 100.0));
  // The mask keeps a start bin pushed past 65535 by the offset from spilling into the upper half,
  // which holds log2 of D (2 for D = 4).
  plan.registers.reg33 = (static_cast<uint32_t>(startBinSent) & 0xFFFF) |
                         static_cast<uint32_t>(DSP::IntLogBase2(binsPerColumn)) << 16;
  plan.registers.reg34 = detectorMode | (static_cast<uint32_t>(setup.fftsPerFrame) >> 1) << 16;

  LORFSetup lorf;
  lorf.mode = 2;
  lorf.rfHz = plan.loHz - kLOStepHz;
  lorf.loHz = plan.loHz;
  lorf.atten = atten;
  lorf.gain = gain;
  lorf.preselector = device.preselector ? 1 : 0;
  lorf.filter = -1;
  lorf.firstStep = 0;
  lorf.lastStep = 500;
  lorf.loIndex = plan.loIndex;

  CommandList& start = plan.start;
  start.AddDisableRealTime();
  start.AddConfigureRealTime(plan.registers);
  start.AddFFTWindow(plan.integerWindow.data(), fftSize / 2);
  device.frontEnd->ConfigureLORF(start, lorf);
  // The band and path are not assigned above; they are read from the record only after
  // ConfigureLORF has been given it, so this call must stay behind that one.
  start.AddFIRCoeffs(static_cast<int>(lorf.band), static_cast<int>(lorf.ifPathOrSubBand), taps,
                     device.IsZR90());
  BuildFetchList(plan.fetch);
  return plan;
}

ZrStatus BuildHWRealTimeEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& engineDevice,
                                       DeviceInterface& transport, ZrRealTimeSettings& settings,
                                       std::unique_ptr<RealTimeEngineInterface>& engine) {
  // An engine still held here is destroyed first, which stops its streaming and joins its threads
  // before the unit is set up anew.
  engine.reset();
  try {
    const HWRealTimePlan plan = PlanHWRealTime(device, settings);
    // Must precede the construction below, because the engine's USB thread starts the unit at
    // once.
    EnablePendingBandPower(*device.frontEnd, transport);
    engine = std::make_unique<HWRealTimeEngine>(engineDevice, transport, plan.start, plan.fetch,
                                                settings, plan.setup, plan.levelOffset);
  } catch (const std::bad_alloc&) {
    // The assignment never took place, so the pointer stays empty, though the settings may already
    // hold the new plan's values.
    return zrAllocationErr;
  } catch (const std::system_error&) {
    return zrAllocationErr;
  }
  return zrNoError;
}

}  // namespace zr
