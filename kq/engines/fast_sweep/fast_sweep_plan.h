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

class Corrections;
class Settings;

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

  // Each packet is shifted up by the grid's offset from the IF (5555.56 Hz
  // at the base sample rate), in cycles per sample.
  static constexpr double kGridShiftCycles = 0.011428571428571429;
  // The low-frequency run's shifts: the grid offset plus and minus half a
  // step.
  static constexpr double kLowFreqUpCycles = 0.21714285805714284;
  static constexpr double kLowFreqDownCycles = -0.19428571337142858;
  // Images from the low-frequency store read this much low.
  static constexpr double kLowFreqImageGainDb = 1.5;
  // Output bins before the first sweep has reached them.
  static constexpr double kUnsweptDb = -200.0;

  struct Segment {
    int firstIndex;
    int steps;
  };

  int startIndex = 0;
  int stopIndex = 0;
  int imageLead = 0;
  int lowFreqSteps = 0;       // steps of the low-frequency run, 0 when none
  std::vector<Segment> segments;

  // The lowest store buffer the low-frequency run writes (negative when a
  // start within 40 kHz of 0 Hz needs more than kLowFreqBuffers) and how many
  // buffers the store needs.
  int LowestStoreBuffer() const;
  int StoreBuffers() const;
};

// The plan of a fast sweep from the native start, stop and span (Hz).
FastSweepPlan PlanFastSweep(double nativeStart, double nativeStop, double nativeSpan, bool reject);

// The bins of a fast sweep: how many each step gives from the middle of its
// FFT, their width, and where the sweep's first bin lies in the step grid;
// and the corrections of each bin on either side of the LO.
struct FastBinPlan {
  // The corrections (dB) of output bin i measured as a primary step and as
  // the image step 107 below, at these attenuation and gain indices.
  void CorrectionsAt(Corrections& corrections, int atten, int gain, int i, double* primary, double* image) const;

  // Where the bins of the step'th measured step go: count bins into the
  // output from bin `position`, taken from the step's FFT bins from
  // `source`. The first and last steps are cut to the sweep; count <= 0 for
  // a step wholly outside it.
  struct Placement {
    int position = 0;
    int source = 0;
    int count = 0;
  };
  Placement PlaceStep(int step, int fftSize) const {
    Placement place;
    place.position = step * binsPerStep - startOffset;
    int skip = 0;
    place.count = binsPerStep;
    if (place.position < 0) {
      skip = -place.position;
      place.count = binsPerStep + place.position;
      place.position = 0;
    }
    if (place.position + place.count > sweepLength) place.count = sweepLength - place.position;
    place.source = fftSize / 2 - binsPerStep / 2 + skip;
    return place;
  }

  int binsPerStep = 1;
  double binSize = 0.0;    // actual Hz
  int sweepLength = 0;
  int startOffset = 0;     // bins of the start step before the sweep's first bin
  double startFreq = 0.0;  // actual frequency of output bin 0, Hz
};

// The bins of a fast sweep from the FFT length, the settings' start and span,
// and the sweep plan's start index.
FastBinPlan PlanFastBins(int fftSize, const Settings& settings, const Corrections& corrections, int startIndex);

}  // namespace kq
