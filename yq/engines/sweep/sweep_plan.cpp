#include "yq/engines/sweep/sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "dsp/level.h"
#include "dsp/scalar.h"
#include "dsp/window.h"
#include "instrument/base/plan_limits.h"
#include "instrument/rings/sweep_sample_ring.h"
#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"
#include "yq/core/model/sampling.h"

namespace yq {

namespace {

constexpr int kMinFFTSize = 64;
// Time of one data packet (2048 samples at 61.44 MS/s) and the unit's
// overhead per step, for the sweep time.
constexpr double kPacketSeconds = kSamplesPerDataPacket / kSampleRate;
constexpr double kStepOverheadSeconds = 25e-6;
// Data and aux packets of a sweep add up to a multiple of this, so that the
// unit's 32 KiB transfers end with the sweep.
constexpr int kPacketsPerUnit = 4;

// Step 1 .. 489 whose range holds the start: the step before the first one
// whose low edge lies above it.
int FirstStep(double start) {
  for (int i = kFirstSweepStep + 1; i <= kLastSweepStep; ++i) {
    if (GetLOStep(i).lowEdge > start) return i - 1;
  }
  return kLastSweepStep;
}

int LastStep(double stop) {
  for (int i = kFirstSweepStep; i <= kLastSweepStep; ++i) {
    if (GetLOStep(i).highEdge > stop) return i;
  }
  return kLastSweepStep;
}

// Bins the steps first .. last leave in the stitched trace.
int64_t StitchedBins(int first, int last, int fftSize) {
  int64_t bins = 0;
  for (int i = first; i <= last; ++i) bins += static_cast<int64_t>(GetLOStep(i).binCount * fftSize);
  return bins;
}

// The GPIO byte of the last list entry below `rfCentre` not sent yet, if any;
// `next` moves past every such entry.
bool NextGPIOByte(const std::vector<GPIOSweepStep>& list, size_t& next, double rfCentre, uint8_t& byte) {
  bool found = false;
  while (next < list.size() && list[next].frequency < rfCentre) {
    byte = list[next].mask;
    found = true;
    ++next;
  }
  return found;
}

// What a sweep of the plan takes: the caller's minimum and maximum traces of
// the sweep's points (the engine writes each step's kept bins straight into
// them), the engine's sample ring, and a step processor for each of its two
// work threads.
constexpr double kTraceBytesPerPoint = 2 * sizeof(float);
constexpr int kWorkThreads = 2;

bool SweepBuffersFit(double sweepPoints, int fftSize) {
  const double ringBytes =
      static_cast<double>(instrument::SweepSampleRing::SizeForPieces(kSamplesPerDataPacket)) * sizeof(Cplx16s);
  const double bytes = sweepPoints * kTraceBytesPerPoint + ringBytes +
                       kWorkThreads * kStepProcessorBytesPerBin * static_cast<double>(fftSize);
  return instrument::PlanFits(sweepPoints, bytes / sweepPoints);
}

void AddFetches(CommandList& commands, int packets) {
  while (packets > static_cast<int>(CommandList::kMaxFetchIQ)) {
    commands.AddFetchIQ(CommandList::kMaxFetchIQ, 0);
    commands.StartNewCommand();
    packets -= static_cast<int>(CommandList::kMaxFetchIQ);
  }
  commands.AddFetchIQ(static_cast<unsigned>(packets), 0);
}

}  // namespace

YqStatus PlanSweep(SweepSettings& settings, const SweepPlanDevice& device, const Corrections& corrections,
                   YQ70Config& frontEnd, SweepPlan& plan, SweepBinOffsets& offsets) {
  SweepSetup& setup = plan.setup;
  CommandList& commands = plan.commands;
  const double start = settings.startFreq;
  const double stop = settings.stopFreq;
  const double windowBandwidth = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));

  setup = SweepSetup{};
  setup.windowLength = static_cast<int>(windowBandwidth * kSampleRate / settings.rbw);
  setup.windowLength -= setup.windowLength & 1;
  setup.fftSize = std::max(DSP::RoundUpPowerTwo(setup.windowLength), kMinFFTSize);
  setup.zeroPad = setup.fftSize - setup.windowLength;
  setup.vbwRatio = std::min(settings.vbw / settings.rbw, 1.0);
  setup.averageCount = static_cast<int>(std::ceil(1.0 / setup.vbwRatio));
  const int hop = setup.fftSize / 4;
  const int64_t samplesNeeded = setup.windowLength + static_cast<int64_t>(setup.averageCount - 1) * hop;
  setup.packetsPerStep =
      std::max(1, static_cast<int>((samplesNeeded + kSamplesPerDataPacket - 1) / kSamplesPerDataPacket));

  const int first = FirstStep(start);
  int last = LastStep(stop);

  const double binSize = kSampleRate / setup.fftSize;
  // Checked before any count becomes an int: a fine RBW over a wide span
  // comes to billions of points.
  const double sweepPoints = std::floor((stop - start) / binSize + 2.0);
  if (!SweepBuffersFit(sweepPoints, setup.fftSize)) return yqAllocationErr;
  setup.startBin = static_cast<int>((start - GetLOStep(first).lowEdge) / binSize);
  settings.sweepSize = static_cast<int>(sweepPoints);
  // The trace runs up to two bins past the stop frequency: when that passes
  // the last step's edge, the step after it supplies those bins, so no point
  // is read from beyond the stitched data.
  while (last < kLastSweepStep &&
         setup.startBin + static_cast<int64_t>(settings.sweepSize) > StitchedBins(first, last, setup.fftSize)) {
    ++last;
  }
  setup.stepCount = last - first + 1;

  // A longer sweep time buys more packets per step, which average more FFTs.
  const int steps = setup.stepCount;
  const int perStep = std::max(
      1, DSP::RoundToInt((settings.sweepTime - steps * kStepOverheadSeconds) / kPacketSeconds / steps));
  if (perStep > setup.packetsPerStep) {
    setup.packetsPerStep = perStep;
    setup.averageCount = static_cast<int>(
        (static_cast<int64_t>(perStep) * kSamplesPerDataPacket - setup.windowLength) / hop + 1);
  }

  settings.actualRBW = windowBandwidth * kSampleRate / setup.windowLength;
  settings.actualVBW = settings.vbw;
  settings.actualStartFreq = start;
  settings.binSize = binSize;
  settings.windowBandwidth = windowBandwidth;

  const int atten = GetBestRFAtten(device.rf);
  const bool uartSweep = device.gpioPort == yqGPIOUARTSweep && device.gpioSweep != nullptr;
  size_t nextGPIO = 0;
  commands = CommandList{};
  setup.patches.reserve(static_cast<size_t>(steps));
  for (int i = first; i <= last; ++i) {
    const LOStep step = GetLOStep(i);
    PatchSetup patch;
    patch.loStep = i;
    patch.loFreq = step.loFreq;
    patch.firstBin = static_cast<uint32_t>(step.firstBin * setup.fftSize);
    patch.binCount = static_cast<uint32_t>(step.binCount * setup.fftSize);
    patch.lowestStep = i == kFirstSweepStep;
    double ifGain = 0.0;
    corrections.GetIFCorrections(i, patch.taps.data(), ifGain);
    patch.gainOffset = static_cast<float>(ifGain + corrections.GetRFCorrection(atten, i));

    commands.StartNewCommand();
    uint8_t gpioByte = 0;
    if (uartSweep && NextGPIOByte(*device.gpioSweep, nextGPIO, step.rfCentre, gpioByte)) {
      commands.AddUARTWriteDirect(gpioByte);
    }
    uint32_t words[YQ70Config::kMaxConfigureWords];
    const int count = frontEnd.Configure(words, step.loFreq, step.rfCentre, corrections.GetRoughGain(i),
                                         5 * atten, kSweepChannel);
    commands.AddWords(words, count);
    commands.AddFIRCoeffs(patch.taps.data());
    commands.AddStartIQ(1);
    AddFetches(commands, setup.packetsPerStep);
    commands.AddStopIQ();
    setup.patches.push_back(patch);
  }
  commands.AddStopIQ();
  const int remainder = static_cast<int>((static_cast<int64_t>(setup.packetsPerStep) * steps) % kPacketsPerUnit);
  commands.AddFetchAux(remainder == 0 ? kPacketsPerUnit : kPacketsPerUnit - remainder);

  SetLowFreqOffsets(corrections, settings.scale, start, binSize, settings.sweepSize, offsets);
  return yqNoError;
}

void SetLowFreqOffsets(const Corrections& corrections, YqScale scale, double start, double binSize, int points,
                       SweepBinOffsets& offsets) {
  offsets.Clear();
  // Full-scale traces are uncorrected dB: the low-frequency curve is a
  // calibration and stays out of them.
  if (scale == yqScaleFullScale) return;
  offsets.values = corrections.GetLowFreqAmplitudeCorrections(start, binSize, points);
  offsets.add = scale == yqScaleLog;
  if (!offsets.add) DSP::DBCalToLin_32f(offsets.values.data(), static_cast<int>(offsets.values.size()));
}

}  // namespace yq
