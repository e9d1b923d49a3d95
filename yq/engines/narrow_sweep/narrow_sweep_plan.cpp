#include "yq/engines/narrow_sweep/narrow_sweep_plan.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "dsp/scalar.h"
#include "dsp/window.h"
#include "instrument/base/plan_limits.h"
#include "yq/core/frontend/yq70_tuning.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/iq/iq_plan.h"
#include "yq/engines/iq/iq_tuning_plan.h"

namespace yq {

namespace {

constexpr double kWidestDecimatedSpan = 23592960.0;  // Hz: 0.384 of the full rate
constexpr int kMaxDecimation = 256;
constexpr int kMinWindow = 4;
constexpr int kMaxFFT = 33554432;
constexpr int kMinFFT = 64;
constexpr int64_t kPacketsPerChunk = 4;  // one 32 KiB transfer unit

// What a sweep of the plan takes: the decimated capture of one acquisition
// (which grows with the sweep time), the engine's minimum and maximum
// spectra and its step processor, and the caller's two traces.
bool NarrowBuffersFit(int64_t sweepSize, int fftSize, int64_t packets, int softwareDecimation) {
  const double points = static_cast<double>(sweepSize);
  const double captureBytes =
      static_cast<double>(packets) * kSamplesPerDataPacket / softwareDecimation * sizeof(Cplx32f);
  const double bytes = captureBytes + (2 * sizeof(float) + kStepProcessorBytesPerBin) * fftSize +
                       points * 2 * sizeof(float);
  return instrument::PlanFits(points, bytes / points);
}

}  // namespace

int GetNarrowSweepDecimation(double span) {
  double bound = kWidestDecimatedSpan;
  for (int d = 1; d < kMaxDecimation; d *= 2, bound /= 2) {
    if (span >= bound) return d;
  }
  return kMaxDecimation;
}

YqStatus PlanNarrowSweep(SweepSettings& settings, const SweepPlanDevice& device,
                         const Corrections& corrections, YQ70Config& frontEnd, NarrowSweepPlan& plan,
                         SweepBinOffsets& offsets) {
  const double span = settings.stopFreq - settings.startFreq;
  NarrowSweepPlan p;
  p.decimation = GetNarrowSweepDecimation(span);
  CalculateDecimation(p.decimation, p.hardwareDecimation, p.softwareDecimation);
  const int s = p.softwareDecimation;
  const double rate = kSampleRate / p.decimation;
  const double w = DSP::GetWindowBandwidth(ConvertNativeWindowType(settings.window));

  SweepSetup& setup = p.setup;
  const auto window = static_cast<int64_t>(rate * w / settings.rbw);
  setup.windowLength = static_cast<int>(std::clamp<int64_t>(window - (window & 1), kMinWindow, kMaxFFT));
  setup.fftSize = std::clamp(DSP::RoundUpPowerTwo(setup.windowLength), kMinFFT, kMaxFFT);
  setup.zeroPad = setup.fftSize - setup.windowLength;
  setup.stepCount = 1;
  setup.vbwRatio = std::min(settings.vbw / settings.rbw, 1.0);
  const int64_t hop = setup.fftSize / 4;
  int64_t averages = static_cast<int64_t>(std::ceil(1.0 / setup.vbwRatio));
  int64_t samples = setup.fftSize + (averages - 1) * hop;
  // A longer sweep time buys more averages over a longer capture.
  const auto sweepSamples = static_cast<int64_t>(settings.sweepTime * rate);
  if (samples < sweepSamples) {
    averages = (sweepSamples - setup.windowLength) / hop + 1;
    samples = sweepSamples;
  }
  // The extra packet of a host-decimated capture covers the filter's
  // start-up samples, which are dropped.
  int64_t packets = s * ((samples + kSamplesPerDataPacket - 1) / kSamplesPerDataPacket) + (s > 1 ? 1 : 0);
  packets = (packets + kPacketsPerChunk - 1) / kPacketsPerChunk * kPacketsPerChunk;

  const double bin = rate / setup.fftSize;
  const int64_t k = DSP::RoundToInt64(span / bin);
  const int64_t sweepSize = k + (k & 1) + 2;
  // The trace is read from the middle of the spectrum: one wider than it
  // would read past its ends.
  if (sweepSize > setup.fftSize || packets * kSamplesPerDataPacket > INT_MAX || averages > INT_MAX) {
    return yqInvalidConfigurationErr;
  }
  if (!NarrowBuffersFit(sweepSize, setup.fftSize, packets, s)) return yqAllocationErr;
  setup.averageCount = static_cast<int>(averages);
  setup.packetsPerStep = static_cast<int>(packets);
  setup.startBin = static_cast<int>((setup.fftSize - sweepSize) / 2);

  p.centre = (settings.startFreq + settings.stopFreq) / 2;
  settings.actualRBW = rate * w / setup.windowLength;
  settings.actualVBW = settings.vbw;
  settings.sweepSize = static_cast<int>(sweepSize);
  settings.actualStartFreq = p.centre - bin * static_cast<double>(sweepSize / 2);
  settings.binSize = bin;
  settings.windowBandwidth = w;

  p.commands.StartNewCommand();
  p.patch = AddIQTuning(p.centre, GetBestRFAtten(device.rf), corrections, frontEnd, p.commands);
  p.commands.AddStartIQ(std::countr_zero(static_cast<unsigned>(p.hardwareDecimation)) + 1);
  for (int64_t left = packets; left > 0;) {
    const int64_t n = std::min<int64_t>(left, CommandList::kMaxFetchIQ);
    if (left != packets) p.commands.StartNewCommand();
    p.commands.AddFetchIQ(static_cast<unsigned>(n), 0);
    left -= n;
  }
  p.commands.AddStopIQ();

  SetLowFreqOffsets(corrections, settings.scale, settings.actualStartFreq, bin, settings.sweepSize, offsets);
  plan = std::move(p);
  return yqNoError;
}

}  // namespace yq
