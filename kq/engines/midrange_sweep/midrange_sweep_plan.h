#pragma once

// The midrange sweep's plan. The firmware steps its LO over a list of 200 kHz
// steps by itself (frequency-switching loops of at most 250 steps each) and
// streams each step's samples; the host keeps the B FFT bins nearest the
// centre of each step, with the bin width nudged so that B bins fill a step
// exactly. With image rejection each step is also measured from the image
// side of the LO, 107 steps lower: a span of up to 106 steps gets a loop of
// its image steps and a loop of its primary steps; a longer one is measured
// as one run starting 107 steps lower.

#include <array>

namespace kq {

struct MidrangeSweepPlan {
  static constexpr double kStepHz = 200e3;
  static constexpr int kLoopSteps = 250;
  static constexpr int kImageSteps = 107;
  static constexpr int kLargestTwoLoopSpan = 106;
  static constexpr int kMaxLoops = 255;  // the loop count travels in one byte

  int binsPerStep = 1;         // B
  double binWidth = kStepHz;   // w, Hz (native)
  int firstStep = 0;           // k0 of the span itself
  int lastStep = 0;            // k1
  int firstOutputBin = 0;      // b1
  double gridOrigin = 0.0;     // g, Hz (native): frequency of bin 0 of step k0
  int spanSteps = 0;           // M
  bool twoLoopImage = false;
  int totalSteps = 0;          // steps the loops cover
  int processedSteps = 0;      // S
  int imageDistance = 0;       // m: steps between a primary step and its image
  int loops = 0;               // L
  std::array<int, kMaxLoops> loopFirstStep{};
  std::array<int, kMaxLoops> loopSteps{};
};

// fftSize N (1: no transform), sample rate in Hz, native start and stop in Hz.
// False when the span needs more loops than the firmware takes.
bool PlanMidrangeSweep(int fftSize, double sampleRate, double startHz, double stopHz, bool reject,
                      MidrangeSweepPlan* plan);

}  // namespace kq
