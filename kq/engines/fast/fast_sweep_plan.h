#pragma once

// The frequency plan of a fast sweep. The unit steps its LO itself over a
// 200 kHz grid: step index i stands for the step whose bins are centred at
// i x 200 kHz - 10.7 MHz, and each step contributes binsPerStep bins from the
// middle of its FFT. The span is cut into segments of 107 steps (21.4 MHz,
// twice the IF); with image rejection every step is paired with the one 107
// below it, so the first segment starts 107 steps early, and the image steps
// that the stepped sweep cannot reach (index 26 and below) come from a
// separate low-frequency run instead.

#include <vector>

namespace kq {

struct FastSweepPlan {
  // Grid and segment sizes.
  static constexpr double kStepHz = 200000.0;
  static constexpr int kStepsPerSegment = 107;
  // The lowest step index the stepped sweep reaches, and the highest one
  // whose image comes from the low-frequency run.
  static constexpr int kLowestSteppedIndex = 27;
  static constexpr int kHighestLowFreqImage = 133;
  // Store buffer b serves as the image of step index b + this.
  static constexpr int kLowFreqImageBase = 54;
  // Buffers the low-frequency run writes at most: the run fills buffers
  // 80 - count to 79.
  static constexpr int kLowFreqBuffers = 80;

  struct Segment {
    int firstIndex;
    int steps;
  };

  // From the native start, stop and span (Hz).
  static FastSweepPlan Make(double nativeStart, double nativeStop, double nativeSpan, bool reject);

  int startIndex = 0;
  int imageLead = 0;
  int lowFreqSteps = 0;       // steps of the low-frequency run, 0 when none
  std::vector<Segment> segments;

  // The lowest store buffer the low-frequency run writes (negative when a
  // start within 40 kHz of 0 Hz needs more than kLowFreqBuffers) and how many
  // buffers the store needs.
  int LowestStoreBuffer() const;
  int StoreBuffers() const;
};

}  // namespace kq
