#pragma once

// How the ARM build's fast sweep cuts its steps into firmware runs. The kq
// plan (kq/engines/fast_sweep/fast_sweep_plan.h) gives the step grid and the start
// and stop indices; here the steps from the first image step to the stop are
// cut into runs ('w' commands) of at most P steps, so that one run's packets
// fit the firmware's 2048-sample buffer. Steps below index 27, which the
// stepped sweep cannot reach, are the low steps: the runs that begin there
// (the low segments) are read by the low-frequency run instead. With image
// rejection on a narrow span, the runs that lie wholly between the image
// steps and the measured steps are neither commanded nor read (the skip
// window).

#include <vector>

namespace kqarm {

struct FastSegmentPlan {
  struct Segment {
    int firstIndex;
    int steps;
  };

  // Samples the firmware holds for one run.
  static constexpr int kRunSamples = 2048;
  static constexpr int kMaxStepsPerCommand = 64;
  // Spans of this many steps and more measure every step.
  static constexpr int kSkipBelowSteps = 100;
  // No segment skipped.
  static constexpr int kNoSkipLower = 1000000000;
  static constexpr int kNoSkipUpper = -1;

  // P: steps one command may cover with packets of this many samples.
  static int StepsPerCommand(int packetLength);

  // True for a segment in the skip window.
  bool Skipped(const Segment& segment) const {
    return segment.firstIndex > skipLower && segment.firstIndex + segment.steps < skipUpper;
  }

  std::vector<Segment> segments;
  int lowSegments = 0;  // the leading segments that begin below index 27
  int lowSteps = 0;     // k: the steps below index 27
  int skipLower = kNoSkipLower;
  int skipUpper = kNoSkipUpper;
};

// The runs from the kq plan's start and stop indices and image lead (0
// without image rejection), and P.
FastSegmentPlan PlanFastSegments(int startIndex, int stopIndex, int imageLead, int stepsPerCommand);

}  // namespace kqarm
