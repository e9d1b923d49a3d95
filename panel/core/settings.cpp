/*
 * Turns what the user asks for into numbers a sweep engine can run. SetStartStop settles the range
 * and GetBWIDX turns bandwidths into indices; CalcSweepParams reads both, so it has to come last.
 * It also writes sweepMode and sometimes vbwIndex back, so part of its input is its own earlier
 * output. A higher index means a narrower bandwidth throughout.
 */
#include "panel/core/settings.h"

#include <cmath>
#include <initializer_list>

namespace panel {

namespace {

constexpr double kRbwTable[] = {5e6,  250e3, 100e3, 50e3, 25e3, 12.5e3, 6400, 3200, 1600,
                                800,  400,   200,   100,  50,   25,     12.5, 6.4,  3.2,
                                1.6,  0.8,   0.4,   0.2,  0.1};
constexpr int kFirstRbwIndex = 2;

// Lower edges of the index bands, from index 24 (below 0.15 Hz) up.
constexpr double kBwThresholds[] = {0.15, 0.3,  0.6,  1.2,   2.3,   4.5,   9,     18,
                                    36,   70,   140,  280,   600,   1200,  2400,  4800,
                                    10000, 20000, 40000, 80000, 110000, 1000000};

// Caps at 16 and gives 1 for anything below 2, zero and negatives included.
int PowerOfTwoFloor(int v) {
  for (int p : {16, 8, 4, 2}) {
    if (v >= p) return p;
  }
  return 1;
}

}  // namespace

double GetRBWFromIndex(int index) {
  if (index < kFirstRbwIndex || index > 24) return 0.0;
  return kRbwTable[index - kFirstRbwIndex];
}

int CSettings::GetBWIDX(double bandwidth) {
  int k = 1;
  for (double threshold : kBwThresholds) {
    // 100 kHz first falls below the 21st threshold, 110 kHz, so the index is 25 - 21 = 4, whose
    // table entry is 100 kHz.
    if (bandwidth < threshold) return 25 - k;
    ++k;
  }
  return 2;
}

void CSettings::CalcSweepParams() {
  // The span plus a 5 percent and 5 kHz margin; a 10 kHz span gives 15.5 kHz, and 230 / 15.5 =
  // 14.8 becomes decimation 8.
  const double W = span * 1.05 + 5000.0;
  const int R = rbwIndex;
  const int V = vbwIndex;
  const int Q = sweepQuality;
  if (R != 2 && sweepMode == 2) sweepMode = 1;
  const int M = sweepMode;
  if (M <= 1 || M == 5) {
    decimation = PowerOfTwoFloor(static_cast<int>(std::floor(230000.0 / W)));
  } else if (M == 2 || M == 9) {
    decimation = sweepSteps = videoAverages = fftSize = averageBlocks = 1;
    return;
  } else if (M == 3) {
    decimation = R;
    sweepSteps = 1;
    videoAverages = 1;
    return;
  }
  // One step covers 230 kHz divided by the decimation: a 1 MHz span at decimation 1 needs 1055 /
  // 230, rounded up to 5 steps.
  sweepSteps = static_cast<int>(std::ceil(decimation * W / 230000.0));
  const bool small = V <= 8 && R <= 8 && span >= 201000.0;
  // 2^R for the indices of the table; the widest (2) and the shifts stay in int.
  fftSize = (1 << R) / decimation;
  if (fftSize < 16) {
    fftSize = 1;
    if (!small) fftSize = 16;
  }
  if (fftSize > 256 && small) fftSize = 256;
  if (R == 2) {
    sweepSteps = 1;
    sweepMode = 2;
    return;
  }
  // Each index the video bandwidth is narrower than the resolution bandwidth doubles the averages:
  // R 5 and V 8 give 8.
  const int averagesForVbw = R <= V ? (1 << (V - R)) : 1;
  if (small) {
    sweepSteps = 1;
    videoAverages = averagesForVbw;
    averageBlocks = 256 / fftSize;
    sweepMode = 1;
    return;
  }
  // Keeps transform size times averages within 65536 samples, unless one transform alone is
  // longer.
  int limit = 65536 / fftSize;
  if (limit < 1) limit = 1;
  averageBlocks = 1;
  sweepMode = 0;
  videoAverages = Q < 0 ? 1 : averagesForVbw;
  if (limit < videoAverages) {
    videoAverages = limit;
    if (V > 0) ++vbwIndex;
  }
  int most = (65536 / fftSize) / videoAverages;
  if (most < 1) most = 1;
  averageBlocks = Q < 0 ? 512 / fftSize : ((16384 / fftSize) / videoAverages) / decimation;
  if (averageBlocks == 0) averageBlocks = 1;
  // A quality step doubles the blocks, one above 2 doubles them twice, until the cap: from 8 with
  // a cap of 64, quality 3 goes 16, 32, 64.
  for (int q = Q; q > 0 && averageBlocks < most; --q) {
    averageBlocks *= 2;
    if (averageBlocks < most && q > 2) averageBlocks *= 2;
  }
}

// The centre and span need no comparison of their own, as SetStartStop derives both from the two
// ends.
bool CSettings::isEqual(const CSettings* a, const CSettings* b) {
  return a->startFreq == b->startFreq && a->stopFreq == b->stopFreq && a->refLevel == b->refLevel &&
         a->attenIndex == b->attenIndex && a->videoTrigger == b->videoTrigger &&
         a->preTrigger == b->preTrigger && a->captureMode == b->captureMode &&
         a->triggerLevel == b->triggerLevel && a->zeroSpanMode == b->zeroSpanMode &&
         a->rbwIndex == b->rbwIndex && a->vbwIndex == b->vbwIndex && a->averageMode == b->averageMode &&
         a->videoUnits == b->videoUnits && a->sweepQuality == b->sweepQuality &&
         a->imageReject == b->imageReject && a->decimation == b->decimation &&
         a->sweepMode == b->sweepMode && a->videoAverages == b->videoAverages &&
         a->averageBlocks == b->averageBlocks && a->sweepSteps == b->sweepSteps &&
         a->fftSize == b->fftSize && a->sweepTime == b->sweepTime && a->preamp == b->preamp;
}

bool CSettings::SetStartStop(double start, double stop) {
  constexpr double kTop = 4.4e9;
  bool clamped = false;
  if (stop <= start) {
    if (centerFreq > start) return true;
    stop = start + span;
    if (stop > kTop) {
      stop = kTop;
      clamped = true;
    }
  }
  if (stop > kTop) {
    stop = kTop;
    // span still holds the old width here and is rewritten at the end, which is what lets a
    // clamped range keep it.
    start = kTop - span;
    clamped = true;
  } else if (start < 0.0) {
    start = 0.0;
    stop = span;
    clamped = true;
  }
  startFreq = start;
  stopFreq = stop;
  centerFreq = (start + stop) * 0.5;
  span = stop - start;
  return clamped;
}

}  // namespace panel
