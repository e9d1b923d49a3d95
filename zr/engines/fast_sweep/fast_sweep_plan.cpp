/*
 * Turns sweep settings into the setup and command lists of a sweep whose FFT the unit computes
 * itself. The requested RBW fixes the window length, and through it the FFT size, bin width and
 * units fetched per step; start and stop frequency fix the range of LO steps. That one geometry
 * drives both the lists and the reported values, so the two must stay in agreement.
 */
#include "zr/engines/fast_sweep/fast_sweep_plan.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/sweep/unit_window.h"

namespace zr {

namespace {

constexpr const char* kFastPlanSource = "sweep_fast_plan";

constexpr int kFastMinFFTSize = 512;
constexpr int kFastUnitsPerTransfer = 4;
// Below 609.375 MHz a step covers one LO step, above it four: the steps'
// reference points (rounding offsets) differ on either side.
constexpr double kWideStepsFromHz = 609375000.0;
constexpr double kLowStartShiftHz = 23437500.0;
constexpr double kWideStartShiftHz = 132850000.0;
constexpr double kWideStopShiftHz = 171875000.0;
constexpr int kFirstWideStep = 16;
constexpr int kFirstFourLOStep = 17;
constexpr int kWideStepLOSteps = 4;
// dB per doubling of the FFT length over the unit's 2048-point reference.
constexpr double kDbPerOctave = 6.02;
constexpr double kInvReferenceFFT = 0.00048828125;  // 1 / 2048
// LO of the low steps: baseband for steps 1 and 2, the 125 MHz path for 3 and 4.
constexpr double kMidBandLOMHz = 125.0;
constexpr uint16_t kFirstStepSettleClocks = 12000;
// The 16384-point result holds a block (bins 8192..12287, the lowest
// frequencies) that no step uses: it is not fetched.
constexpr int kSkippedBlockOf4 = 2;

struct FastGeometry {
  double bandwidthBins = 0.0;
  int windowLength = 0;
  int fftSize = 0;
  int zeroPad = 0;
  int unitsPerStep = 1;
  int loStart = 0;
  int lowSteps = 0;
  int from = 0;
  int groups = 0;
  int stepCount = 0;
  double binSize = 0.0;
  double f0 = 0.0;  // frequency of bin 0 of the first step's spectrum
};

FastGeometry ComputeFastGeometry(const ZrSweepSettings& s) {
  FastGeometry g;
  g.bandwidthBins = DSP::GetWindowBandwidth(ConvertNativeWindowType(s.window));
  // Truncating and then dropping to an even length keeps zeroPad even, as a padded FFT is a power
  // of two long. A result of 701 becomes a 700-point window in a 1024-point FFT with 324 zeros;
  // 300 points still get a 512-point FFT.
  int64_t n = static_cast<int64_t>(std::trunc(g.bandwidthBins * kClockRate / s.rbw));
  if (n % 2 != 0) --n;
  ALWAYS_ASSERT(kFastPlanSource, n >= 2);
  if (n > kMaxUnitFFTSize) {
    g.windowLength = g.fftSize = kMaxUnitFFTSize;
  } else {
    g.windowLength = static_cast<int>(n);
    g.fftSize = std::max(DSP::RoundUpPowerTwo(g.windowLength), kFastMinFFTSize);
    if (g.fftSize > kMaxUnitFFTSize) g.windowLength = g.fftSize = kMaxUnitFFTSize;
  }
  g.zeroPad = g.fftSize - g.windowLength;
  g.unitsPerStep = static_cast<int>((g.fftSize + kUnitBlockLevels - 1) / kUnitBlockLevels);

  const double start = s.center - s.span / 2;
  const double stop = s.center + s.span / 2;
  const double a = start + (start < kWideStepsFromHz ? kLowStartShiftHz : kWideStartShiftHz);
  const double b = stop + (stop < kWideStepsFromHz ? kLowStartShiftHz : kWideStopShiftHz);
  g.loStart = DSP::RoundToInt(a / kLOStepHz);
  const int loStop = DSP::RoundToInt(b / kLOStepHz);
  // Steps below 16 are taken one by one, the rest in fours. With loStart 3 and loStop 30 that is
  // 13 low steps (3..15) and (30 - 16) / 4 + 1 = 4 groups (16, 20, 24, 28), 17 steps in all.
  g.lowSteps = std::max(kFirstWideStep - g.loStart, 0);
  g.from = std::max(kFirstWideStep, g.loStart);
  g.groups = (loStop - g.from) / kWideStepLOSteps + 1;
  g.stepCount = g.groups + g.lowSteps;
  g.binSize = kClockRate / g.fftSize;
  g.f0 = g.loStart * kLOStepHz - kClockRate;
  return g;
}

// Queues one transfer per result unit. Of four units, 0, 1 and 3 are fetched: the lowest bin in
// use at 16384 points is 5120 in frequency order (10/32 of the length), above the 4096 lowest.
void AddResultFetch(CommandList& list, int unitsPerStep) {
  for (int k = 0; k < unitsPerStep; ++k) {
    if (unitsPerStep == 4 && k == kSkippedBlockOf4) continue;
    list.AddTHzSweepXfer(static_cast<uint8_t>(k));
  }
}

void BuildLists(SweepPlanDevice& device, const FastGeometry& g, const std::vector<int32_t>& window,
                FastSweepPlan& plan) {
  const Corrections& corrections = *device.corrections;
  CommandList& start = plan.startList;
  start.AddDisableRealTime();
  start.AddThzSweepConfigure(g.fftSize);
  start.AddFFTWindow(window.data(), g.fftSize / 2);
  start.AddThzSweepInitFFT();
  for (uint8_t k = 0; k < 3; ++k) start.AddTHzSweepXfer(k);
  start.AddFetchAux(1);

  CommandList& list = plan.sweepList;
  list.AddUpdateAuxFromFX3Hack();
  // Words 7 and 8: the place of a queue position's GPIO register write.
  list.AddWait(1);
  list.AddWait(1);

  LORFSetup record;
  record.mode = 1;
  record.atten = corrections.GetBestRFAtten(device.rfConfig);
  record.preselector = device.preselector ? 1 : 0;
  record.filter = -1;
  record.firstStep = g.loStart;
  record.lastStep = g.from + kWideStepLOSteps * g.groups;
  GpioSweepCursor gpio(device.gpioSweep);

  const int n32 = g.fftSize / 32;
  int s = g.loStart;
  for (int i = 0; i < g.stepCount; ++i) {
    // s runs one above the calibration's step index: the tuned frequency and the correction
    // lookups take s - 1, while patch.loStep keeps s.
    const double grid = (s - 1) * kLOStepHz;
    gpio.Advance(grid, *device.gpioWord, list);

    const LOStepInfo info = GetLOStepInfo(s - 1);
    const double loMHz = s < 3 ? 0.0 : s <= 4 ? kMidBandLOMHz : info.loMHz;
    PatchSetup patch;
    patch.loFrequencyMHz = loMHz;
    patch.ncoWord = info.ncoWord;
    patch.decimation = 1;
    // Step 16 is followed by 20, so it still supplies a single LO step's bins and 20 supplies
    // those of 17 to 20. Both ranges end at 30/32 of the FFT, which makes them join: at 512
    // points, bins 400..479 for one LO step and 160..479 for four.
    const bool oneLOStep = s < kFirstFourLOStep;
    patch.firstBin = oneLOStep ? 25 * n32 : 10 * n32;
    patch.binCount = oneLOStep ? 5 * n32 : 20 * n32;
    patch.loStep = s;
    record.gain = corrections.GetRoughGain(s - 1);
    double ifGainDb = 0.0;
    corrections.GetIFCorrections(s - 1, patch.ifTaps.data(), s >= 4 && s <= 16, ifGainDb);
    patch.levelOffset = static_cast<float>(ifGainDb + corrections.GetRFCorrection(record.atten, s - 1));

    record.loHz = loMHz * 1e6;
    record.rfHz = grid;
    record.loIndex = 5 * (s - 1);
    // Must precede the filter load, which reads band and ifPathOrSubBand from the record; nothing
    // here sets them before this call.
    device.frontEnd->ConfigureLORF(list, record);
    list.AddFIRCoeffs(static_cast<int>(record.band), static_cast<int>(record.ifPathOrSubBand),
                      patch.ifTaps.data(), device.IsZR90());
    list.AddThzSweepInitFFT();
    // Each step's result is fetched while the unit computes the next one.
    if (i == 0) {
      list.AddWait(kFirstStepSettleClocks);
    } else {
      AddResultFetch(list, g.unitsPerStep);
    }
    plan.setup.patches.push_back(std::move(patch));
    s += s >= kFirstWideStep ? kWideStepLOSteps : 1;
  }
  // The loop fetches each result one step late, so the last one is still due.
  AddResultFetch(list, g.unitsPerStep);
  // Pads to whole transfers with aux units and adds a full four when none are missing, so the list
  // ends in an aux fetch either way: 17 units get 3 more, 16 get 4.
  const uint32_t rest = list.GetTotalXferCount() % kFastUnitsPerTransfer;
  list.AddFetchAux(rest > 0 ? static_cast<int>(kFastUnitsPerTransfer - rest) : kFastUnitsPerTransfer);
}

}  // namespace

// The settings are written only after the lists are built, so a failed allocation leaves them as
// they were and the plan empty.
ZrStatus PlanFastSweep(SweepPlanDevice& device, ZrSweepSettings& settings, FastSweepPlan& plan) {
  ALWAYS_ASSERT(kFastPlanSource,
                device.corrections != nullptr && device.frontEnd != nullptr && device.gpioWord != nullptr);
  plan = FastSweepPlan{};
  const FastGeometry g = ComputeFastGeometry(settings);
  ALWAYS_ASSERT(kFastPlanSource, g.stepCount >= 1);
  SweepSetup& setup = plan.setup;
  try {
    float sum = 0.0f;
    const std::vector<int32_t> window =
        UnitWindow(ConvertNativeWindowType(settings.window), g.windowLength, g.fftSize, sum);
    setup.patches.reserve(static_cast<size_t>(g.stepCount));
    BuildLists(device, g, window, plan);
    // UnitWindow has filled in sum by now. A sum of half the FFT size gives 6.02 dB.
    setup.windowGainDb = static_cast<float>(20.0 * std::log10(g.fftSize / static_cast<double>(sum)));
  } catch (const std::bad_alloc&) {
    plan = FastSweepPlan{};
    return zrAllocationErr;
  }
  setup.fftSize = g.fftSize;
  setup.windowLength = g.windowLength;
  setup.zeroPad = g.zeroPad;
  setup.stepCount = g.stepCount;
  setup.unitsPerPass = g.unitsPerStep;
  setup.passes = 1;
  setup.usedBins = (g.fftSize / 32) * 20;
  setup.firstUsedBin = (g.fftSize / 32) * 10;
  // Truncation puts trace point 0 on the bin at or just below the requested start; actualStartFreq
  // reports that bin's frequency.
  setup.startBin = static_cast<int32_t>(std::trunc((GetStartFreq(settings) - g.f0) / g.binSize));
  // 512 points give 6.02 x -2 = -12.04 dB, 16384 points 18.06 dB.
  setup.fftGainDb = static_cast<float>(kDbPerOctave * DSP::Log2(g.fftSize * kInvReferenceFFT));

  // Taken from the window length in use, since truncation or the upper length limit shortens the
  // window and so widens the RBW.
  settings.actualRBW = g.bandwidthBins * kClockRate / g.windowLength;
  settings.actualVBW = settings.actualRBW;
  settings.sweepSize = SweepTracePoints(settings.span, g.binSize);
  settings.actualStartFreq = g.f0 + setup.startBin * g.binSize;
  settings.binSize = g.binSize;
  settings.windowBandwidth = g.bandwidthBins;
  return zrNoError;
}

}  // namespace zr
