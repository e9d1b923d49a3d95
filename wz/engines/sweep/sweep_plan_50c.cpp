/*
 * Plans 50C and 50D sweeps. The general plan places the first LO step on a fixed grid in nominal
 * frequency, scales its base by the reference ratio, and derives start bin, step count and trace
 * length from that base. The band-zero-only plan is a single fixed step whose sample count grows
 * with the FFT.
 */
#include "wz/engines/sweep/sweep_plan_50c.h"

#include <algorithm>
#include <cmath>

#include "wz/core/data/data_block.h"
#include "wz/core/model/sampling.h"
#include "wz/engines/sweep/fft_size.h"
#include "wz/engines/sweep/sweep_plan.h"

namespace wz {
namespace {

constexpr double kSweepIFHalfSpan50C = 10e6;
constexpr double kSweepIFSpan50C = 20e6;
// The band-zero-only sweep: 32 blocks and one more pair for every 299008
// samples the FFT exceeds 598016 by.
constexpr int kBandZeroBaseSamples = 598016;
// 32 blocks of 18688 samples make the 598016 above, so the two constants must change together.
constexpr int kBandZeroBaseBlocks = 32;

}  // namespace

wzStatus PlanSweep50C(const Settings& settings, double oscRatio, SweepInfo& info) {
  if (settings.span < settings.rbw) return wzInvalidBandwidthErr;
  int fft = 0;
  int zeroFill = 0;
  GetFFTSizeInfo(&settings, fft, zeroFill);
  const double r = settings.vbw < settings.rbw ? settings.rbw / settings.vbw : 1.0;
  const double d = kSampleRate / fft;
  info.fftSize = fft;
  info.zeroFillCount = zeroFill;
  info.narrowFactor = 1;
  info.ifFraction = info.useIfOffsetOverride ? info.ifOffsetOverride : 0.0;
  info.binOffset = static_cast<int>(info.ifFraction * fft / 4);
  const double start = (settings.start - info.ifFraction * kSweepIFSpan50C) / oscRatio;
  const double step = settings.rejection ? kSweepIFSpan50C / 2 : kSweepIFSpan50C;
  info.loStep = RoundToInt(step / kLoUnit);

  double base = 0.0;
  if (settings.rejection) {
    info.firstCenter = std::trunc(start / (kSweepIFSpan50C / 2)) * (kSweepIFSpan50C / 2);
    base = info.firstCenter + info.binOffset * d;
  } else {
    info.firstCenter = std::trunc((start + kSweepIFHalfSpan50C) / kSweepIFSpan50C) * kSweepIFSpan50C;
    base = info.firstCenter - kSweepIFHalfSpan50C + info.binOffset * d;
  }
  info.binSize = d * oscRatio;
  // The start bin below is rounded down, so without the extra bins the trace could end short of
  // the stop.
  info.sweepLength = RoundToInt(settings.span / info.binSize) + 2;
  // Where the unit's first step begins, as its reference tunes it.
  const double scaledBase = base * oscRatio;
  // Takes the bin at or below the start: positions 100.3 and 100.7 both give 100. A start before
  // the base gives bin 0.
  info.startBin = std::max(RoundToInt((settings.start - scaledBase) / info.binSize + 0.5) - 1, 0);
  info.startFrequency = scaledBase + info.startBin * info.binSize;
  // The steps reach the stop however far the reference moves the bins.
  int steps = StepsToCover(scaledBase, settings.stop, info.binSize, fft / 4, settings.rejection);
  const int blocks = BlocksPerStep(settings, fft, static_cast<int>(r), false, &steps);
  // BlocksPerStep may have changed the count, so this and the available bins below must use the
  // updated one.
  info.stepCount = steps;
  info.blocksPerStep = blocks;
  info.samplesPerStep = blocks * kSamplesPerBlock;
  // The joined noise-reject output holds half a step's bins per step but
  // the last.
  const int available = settings.rejection ? fft * (steps - 1) / 8 : fft * steps / 4;
  // With a 16384-point FFT and five noise-reject steps 8192 bins are available, so a start bin of
  // 100 leaves at most 8092.
  if (info.sweepLength + info.startBin > available) info.sweepLength = available - info.startBin;
  if (!SweepFits(info)) return wzAllocationLimitErr;
  return wzNoError;
}

void PlanBandZeroOnlySweep50C(const Settings& settings, double oscRatio, SweepInfo& info) {
  int fft = 0;
  int zeroFill = 0;
  GetFFTSizeInfo(&settings, fft, zeroFill);
  // Pairs beyond the base, rounded up: an FFT of 1048576 exceeds it by 450560 samples and adds two
  // pairs, for 64 blocks or 1196032 samples. An FFT up to 598016 adds none.
  const int extra = (std::max(fft, kBandZeroBaseSamples) - kBandZeroBaseSamples + kSamplesPerPair - 1) /
                    kSamplesPerPair;
  info.fftSize = fft;
  info.zeroFillCount = zeroFill;
  // Matches the two quarter-FFT halves that BandZeroCalEngine50C puts side by side.
  info.sweepLength = fft / 2;
  info.binSize = kSampleRate / fft * oscRatio;
  info.binOffset = 0;
  info.firstCenter = 5e6;
  info.startBin = 0;
  info.narrowFactor = 1;
  info.samplesPerStep = extra * kSamplesPerPair + kBandZeroBaseSamples;
  info.blocksPerStep = kBlocksPerPair * extra + kBandZeroBaseBlocks;
  info.stepCount = 1;
  info.startFrequency = 0.0;
  info.loStep = 200;
}

}  // namespace wz
