#include "zr/core/model/sampling.h"
#include "zr/core/model/blocks.h"
#include "zr/engines/sweep/sweep_plan_normal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>

#include "dsp/level.h"
#include "dsp/scalar.h"
#include "dsp/window.h"
#include "instrument/engines/sweep/sweep_engine_threads.h"
#include "instrument/rings/sweep_sample_ring.h"
#include "platform/assert/always_assert.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/calibration/corrections_preselector.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/sweep/sweep_engine.h"

namespace zr {

namespace {

constexpr const char* kNormalPlanSource = "sweep_plan_normal";

constexpr double kUnitSeconds = 40.96e-6;        // one unit at 50 MS/s
constexpr double kStepOverheadSeconds = 25e-6;    // retuning and settling per LO step
constexpr int kNormalMinFFTSize = 64;
constexpr double kLongestTransform = 1 << 23;
constexpr int kNormalUnitsPerTransfer = 4;              // 32 KiB
// The networked models sample at 200 MS/s: decimating by 4 gives the 50 MS/s
// every capture runs at.
constexpr uint8_t kNetworkedDecimation = 4;
constexpr uint8_t kUSBDecimation = 1;
// ZR80 synthesizer region that needs extra settling the first time it is tuned.
constexpr double kZR80SlowLockLowMHz = 12600.0;
constexpr double kZR80SlowLockHighMHz = 13300.0;
constexpr uint16_t kZR80SlowLockWaitClocks = 64000;
// Spur rejection's second pass moves the LO one step up and the NCO by the
// same 39.0625 MHz (160 x 244.140625 kHz), so the analysed band stays.
constexpr uint32_t kNormalSpurPassNcoOffset = 160;

struct NormalGeometry {
  double bandwidthBins = 0.0;  // window noise bandwidth
  int64_t windowLength = 0;
  int fftSize = 0;
  double vbwWeight = 1.0;
  int64_t averages = 1;
  int64_t unitsPerPass = 1;
  int64_t baseUnitsPerPass = 1;  // before the sweep time's fill: what the ring is sized by
  int passes = 1;
  int loFirst = 0;
  int loLast = 0;
  int64_t loSteps = 1;
  double binSize = 0.0;
};

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

NormalGeometry ComputeNormalGeometry(const ZrSweepSettings& s) {
  NormalGeometry g;
  g.bandwidthBins = DSP::GetWindowBandwidth(ConvertNativeWindowType(s.window));
  g.windowLength = static_cast<int64_t>(std::trunc(g.bandwidthBins * kBaseSampleRate / s.rbw));
  if (g.windowLength % 2 != 0) --g.windowLength;
  ALWAYS_ASSERT(kNormalPlanSource, g.windowLength >= 2 && g.windowLength <= INT_MAX / 2);
  g.fftSize = std::max(DSP::RoundUpPowerTwo(static_cast<int>(g.windowLength)), kNormalMinFFTSize);

  // The setter keeps the VBW within this; a record filled otherwise must not
  // turn into endless averaging.
  g.vbwWeight = std::clamp(s.vbw / s.rbw, kMinSweepVBWToRBW, 1.0);
  g.averages = static_cast<int64_t>(std::ceil(1.0 / g.vbwWeight));
  const int64_t hop = g.fftSize / 4;
  const int64_t samples = g.windowLength + (g.averages - 1) * hop;
  g.unitsPerPass = std::max<int64_t>(CeilDiv(samples, kUnitBlockSamples), 1);
  g.baseUnitsPerPass = g.unitsPerPass;
  g.passes = s.spurReject == zrTrue ? 2 : 1;

  g.loFirst = GetClosestLOStepSweep(s.center - s.span / 2);
  g.loLast = GetClosestLOStepSweep(s.center + s.span / 2);
  g.loSteps = g.loLast < g.loFirst ? 1 : int64_t{g.loLast} - g.loFirst + 1;

  // A longer sweep time gives each step its share, after the per-step
  // overhead, in whole units; the extra samples become extra FFT blocks.
  const double share = ((s.sweepTime - g.loSteps * kStepOverheadSeconds) / kUnitSeconds) / g.loSteps;
  const int64_t units = DSP::RoundToInt64(share);
  if (units > g.unitsPerPass) {
    g.unitsPerPass = units;
    g.averages = (units * kUnitBlockSamples - g.windowLength) / hop + 1;
  }
  g.binSize = kBaseSampleRate / g.fftSize;
  return g;
}

struct Captures {
  int64_t total = 0;
  int64_t corrected = 0;  // with a per-bin correction vector of N values
};

// Captures of the sweep: the preselector's sub-bands of the low steps (each
// with its filter's correction), then one per remaining LO step (step 0 with
// the low-frequency flatness), as BuildNormalPlan walks them.
Captures CountCaptures(const SweepPlanDevice& device, const NormalGeometry& g) {
  Captures captures;
  int step = g.loFirst;
  while (device.preselector) {
    const auto entries = GetPreselSteps(step);
    if (entries.empty()) break;
    captures.total += static_cast<int64_t>(entries.size());
    if (step >= g.loLast) {
      captures.corrected = captures.total;
      return captures;
    }
    ++step;
  }
  captures.corrected = captures.total + (step == 0 && g.loLast >= 0 ? 1 : 0);
  captures.total += std::max(g.loLast - step + 1, 0);
  return captures;
}

// The engine's ring, in samples: sized by the steps the RBW and VBW ask
// for, so that it does not follow the sweep time (the engine takes a longer
// step in as it arrives).
int64_t RingSamples(const NormalGeometry& g, const Captures& captures) {
  const int64_t steps = std::max<int64_t>(captures.total, 1);
  return instrument::SweepSampleRing::SizeFor(g.passes * g.baseUnitsPerPass * kUnitBlockSamples, steps);
}

// The FFT bins of a step that go into the trace: the middle 25/32, exactly
// one LO step's 39.0625 MHz.
int32_t UsedBins(int fftSize) { return (fftSize / 32) * 25; }

// What one sweep of the plan holds in memory: the min and max traces of its
// queue position (the stitched sweep: each LO step's used bins, which its
// sub-bands share), each capture's place in them, the ring, the work
// threads' spectra and the samples their processors keep between pieces (a
// window and room for another), and the captures' correction vectors.
double SweepBytes(const NormalGeometry& g, const Captures& captures) {
  const int64_t steps = std::max<int64_t>(captures.total, 1);
  constexpr int kWorkers = instrument::SweepEngineThreads<int>::kWorkThreads;
  const double traces = 2.0 * sizeof(float) * static_cast<double>(g.loSteps) * UsedBins(g.fftSize);
  const double places = sizeof(int64_t) * static_cast<double>(steps);
  const double ring = sizeof(Cplx16s) * static_cast<double>(RingSamples(g, captures));
  const double spectra = 4.0 * sizeof(float) * kWorkers * g.fftSize;
  const double pieces = 2.0 * sizeof(Cplx16s) * kWorkers * static_cast<double>(g.windowLength);
  const double corrections = sizeof(float) * static_cast<double>(captures.corrected) * g.fftSize;
  return traces + places + ring + spectra + pieces + corrections;
}

class NormalPlanBuilder {
 public:
  NormalPlanBuilder(SweepPlanDevice& device, const ZrSweepSettings& settings, const NormalGeometry& g,
                    NormalSweepPlan& plan)
      : device_(device),
        corrections_(*device.corrections),
        settings_(settings),
        g_(g),
        plan_(plan),
        list_(plan.sweepList),
        usedBins_(UsedBins(g.fftSize)),
        firstUsedBin_((g.fftSize - usedBins_) / 2),
        decimation_(device.IsNetworked() ? kNetworkedDecimation : kUSBDecimation),
        gpio_(device.gpioSweep) {}

  void Build() {
    list_.Clear();
    list_.AddUpdateAuxFromFX3Hack();
    list_.AddDisableRealTime();

    record_.mode = 1;
    record_.atten = corrections_.GetBestRFAtten(device_.rfConfig);
    record_.preselector = device_.preselector ? 1 : 0;
    record_.filter = -1;
    record_.firstStep = g_.loFirst;
    record_.lastStep = g_.loLast;

    int step = g_.loFirst;
    if (!PreselectorSteps(step)) PlainSteps(step);

    const int64_t units = static_cast<int64_t>(g_.passes) * g_.unitsPerPass *
                          static_cast<int64_t>(plan_.setup.patches.size());
    const int64_t rest = units % kNormalUnitsPerTransfer;
    list_.AddFetchAux(rest > 0 ? static_cast<int>(kNormalUnitsPerTransfer - rest) : kNormalUnitsPerTransfer);
  }

 private:
  // The low steps the preselector splits into sub-bands; from `step` on.
  // True when they reached the last step of the sweep.
  bool PreselectorSteps(int& step) {
    while (device_.preselector) {
      const auto entries = GetPreselSteps(step);
      if (entries.empty()) return false;
      const LOStepInfo info = GetLOStepInfo(step);
      const double grid = step * kLOStepHz;
      for (const PreselStep& entry : entries) {
        PatchSetup patch = NewPatch(info.loMHz, info.ncoWord);
        const int64_t n = g_.fftSize;
        patch.firstBin = static_cast<int32_t>(std::max<int64_t>(entry.start * n / 32, firstUsedBin_));
        patch.binCount =
            static_cast<int32_t>(std::min<int64_t>(entry.end * n / 32, firstUsedBin_ + usedBins_) - patch.firstBin);
        record_.gain = corrections_.GetRoughGain(step);
        record_.filter = entry.filter;
        SetLevel(patch, step);
        SetCorrection(patch, corrections_.GetPreselCorrection(entry.filter, grid - HalfCapture(), g_.binSize,
                                                              g_.fftSize));
        Tune(patch, grid, 5 * step);
        for (int pass = 0; pass < g_.passes; ++pass) AddCapture(patch.ncoWord);
        plan_.setup.patches.push_back(std::move(patch));
      }
      if (step >= g_.loLast) return true;
      ++step;
    }
    return false;
  }

  void PlainSteps(int step) {
    int lastConfigured = -1;
    bool slowLockWaited = false;
    record_.preselector = 0;
    record_.filter = -1;
    for (; step <= g_.loLast; ++step) {
      const LOStepInfo info = GetLOStepInfo(step);
      const int loIndex = static_cast<int>(device_.calLOOffset) + 5 * step;
      const int correctionStep = GetCorrectionStep(loIndex);
      // The calibration LO offset moves LO and analysed band up together.
      const double offsetHz = device_.calLOOffset * kLOIndexHz;
      const double grid = step * kLOStepHz + offsetHz;
      const double loMHz = info.loMHz + offsetHz / 1e6;

      gpio_.Advance(grid, *device_.gpioWord, list_);

      PatchSetup patch = NewPatch(loMHz, info.ncoWord);
      patch.firstBin = firstUsedBin_;
      patch.binCount = usedBins_;
      record_.gain = corrections_.GetRoughGain(correctionStep);
      SetLevel(patch, correctionStep);
      if (step == 0) {
        SetCorrection(patch, corrections_.GetLowFreqFlatness(grid - HalfCapture(), g_.binSize, g_.fftSize));
      }
      if (step != lastConfigured) {
        Tune(patch, grid, loIndex);
        if (IsZR80(device_.deviceType) && !slowLockWaited && loMHz > kZR80SlowLockLowMHz &&
            loMHz < kZR80SlowLockHighMHz) {
          list_.AddWait(kZR80SlowLockWaitClocks);
          slowLockWaited = true;
        }
        lastConfigured = step;
      }
      AddCapture(patch.ncoWord);
      if (g_.passes == 2) lastConfigured = SpurRejectionPass(step);
      plan_.setup.patches.push_back(std::move(patch));
    }
  }

  // The second capture of `step` with the LO one step up (steps above 3);
  // returns the step the front end is left tuned to.
  int SpurRejectionPass(int step) {
    const bool moveLO = step > 3;
    const int step2 = moveLO ? step + 1 : step;
    const LOStepInfo info = GetLOStepInfo(step2);
    std::array<Cplx32f, kIFTapCount> taps{};
    double gainDb = 0.0;
    corrections_.GetIFCorrections(step2, taps.data(), true, gainDb);
    record_.rfHz = step2 * kLOStepHz;
    record_.loHz = info.loMHz * 1e6;
    record_.loIndex = 5 * step2;
    device_.frontEnd->ConfigureLORF(list_, record_);
    list_.AddFIRCoeffs(static_cast<int>(record_.band), static_cast<int>(record_.ifPathOrSubBand), taps.data(),
                       device_.IsZR90());
    AddCapture(info.ncoWord + (moveLO ? kNormalSpurPassNcoOffset : 0));
    return step2;
  }

  PatchSetup NewPatch(double loMHz, uint32_t ncoWord) const {
    PatchSetup patch;
    patch.loFrequencyMHz = loMHz;
    patch.ncoWord = ncoWord;
    patch.decimation = 1;
    return patch;
  }

  void SetLevel(PatchSetup& patch, int correctionStep) const {
    double ifGainDb = 0.0;
    corrections_.GetIFCorrections(correctionStep, patch.ifTaps.data(), true, ifGainDb);
    patch.levelOffset = static_cast<float>(ifGainDb + corrections_.GetRFCorrection(record_.atten, correctionStep));
  }

  // Per-bin corrections in dB, or as amplitude factors for a linear sweep.
  void SetCorrection(PatchSetup& patch, DSP::Vector<float> correction) const {
    if (correction.capacity != g_.fftSize) throw std::bad_alloc();
    if (settings_.scale == zrScaleLin) DSP::DBCalToLin_32f(correction.mem, g_.fftSize);
    patch.useCorrection = true;
    patch.correction = std::move(correction);
  }

  void Tune(const PatchSetup& patch, double gridHz, int loIndex) {
    record_.loHz = patch.loFrequencyMHz * 1e6;
    record_.rfHz = gridHz;
    record_.loIndex = loIndex;
    device_.frontEnd->ConfigureLORF(list_, record_);
    list_.AddFIRCoeffs(static_cast<int>(record_.band), static_cast<int>(record_.ifPathOrSubBand),
                       patch.ifTaps.data(), device_.IsZR90());
  }

  void AddCapture(uint32_t ncoWord) {
    list_.AddInitiateStreamingIQ(decimation_, static_cast<uint16_t>(ncoWord), false);
    list_.AddFetchStreamingIQ(static_cast<int>(g_.unitsPerPass));
    list_.AddStopStreamingIQ();
  }

  // Frequency of FFT bin 0 below the capture's centre.
  double HalfCapture() const { return g_.fftSize / 2 * g_.binSize; }

  SweepPlanDevice& device_;
  const Corrections& corrections_;
  const ZrSweepSettings& settings_;
  const NormalGeometry& g_;
  NormalSweepPlan& plan_;
  CommandList& list_;
  const int32_t usedBins_;
  const int32_t firstUsedBin_;
  const uint8_t decimation_;
  GpioSweepCursor gpio_;
  LORFSetup record_;
};

void FillSetup(const NormalGeometry& g, const ZrSweepSettings& s, SweepSetup& setup) {
  setup.fftSize = g.fftSize;
  setup.windowLength = static_cast<int32_t>(g.windowLength);
  setup.zeroPad = g.fftSize - setup.windowLength;
  setup.stepCount = static_cast<int32_t>(setup.patches.size());
  setup.unitsPerPass = static_cast<int32_t>(g.unitsPerPass);
  setup.passes = g.passes;
  setup.vbwWeight = g.vbwWeight;
  setup.averages = static_cast<int32_t>(g.averages);
  setup.usedBins = UsedBins(g.fftSize);
  setup.firstUsedBin = (g.fftSize - setup.usedBins) / 2;
  const double edge = g.loFirst * kLOStepHz - kLOStepHz / 2;
  setup.startBin = static_cast<int32_t>(std::trunc((GetStartFreq(s) - edge) / g.binSize));
}

void WriteResults(const NormalGeometry& g, const SweepSetup& setup, ZrSweepSettings& s) {
  const double edge = g.loFirst * kLOStepHz - kLOStepHz / 2;
  s.actualRBW = g.bandwidthBins * kBaseSampleRate / static_cast<double>(g.windowLength);
  s.actualVBW = s.vbw;
  s.sweepSize = SweepTracePoints(s.span, g.binSize);
  // The centre of trace point 0.
  s.actualStartFreq = edge + setup.startBin * g.binSize;
  s.binSize = g.binSize;
  s.windowBandwidth = g.bandwidthBins;
}

}  // namespace

double NarrowestSweepRBW(ZrWindowType window) {
  const double bins = DSP::GetWindowBandwidth(ConvertNativeWindowType(window));
  // The window then spans at most the transform: its length is truncated,
  // and a power of two rounds up to itself.
  return std::max(kMinSweepRBW, bins * kBaseSampleRate / kLongestTransform);
}

ZrStatus PlanNormalSweep(SweepPlanDevice& device, ZrSweepSettings& settings, NormalSweepPlan& plan) {
  ALWAYS_ASSERT(kNormalPlanSource,
                device.corrections != nullptr && device.frontEnd != nullptr && device.gpioWord != nullptr);
  plan = NormalSweepPlan{};
  const NormalGeometry g = ComputeNormalGeometry(settings);
  // Every unit of a sweep is counted in the command list's and the engine's
  // 32-bit counters; a sweep beyond them cannot be captured.
  const Captures captures = CountCaptures(device, g);
  if (g.averages > INT_MAX || g.unitsPerPass > INT_MAX / 2 ||
      static_cast<double>(g.passes) * g.unitsPerPass * captures.total + kNormalUnitsPerTransfer > INT_MAX) {
    return zrAllocationErr;
  }
  if (!PlanWithinBound(settings.span / g.binSize, SweepBytes(g, captures))) return zrInvalidConfigurationErr;
  try {
    plan.setup.patches.reserve(static_cast<size_t>(captures.total));
    NormalPlanBuilder(device, settings, g, plan).Build();
    FillSetup(g, settings, plan.setup);
    plan.ringSamples = RingSamples(g, captures);
  } catch (const std::bad_alloc&) {
    plan = NormalSweepPlan{};
    return zrAllocationErr;
  }
  WriteResults(g, plan.setup, settings);
  return zrNoError;
}

ZrStatus BuildSweepEngineFromPlan(SweepPlanDevice& device, ZrSweepSettings& settings, SweepEngineHost& sweepDevice,
                                  DeviceInterface& transport, std::unique_ptr<SweepEngine>& engine) {
  engine.reset();
  NormalSweepPlan plan;
  const ZrStatus status = PlanNormalSweep(device, settings, plan);
  if (status != zrNoError) return status;
  try {
    EnablePendingBandPower(*device.frontEnd, transport);
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  }
  return SweepEngine::Create(sweepDevice, transport, settings, plan, engine);
}

}  // namespace zr
