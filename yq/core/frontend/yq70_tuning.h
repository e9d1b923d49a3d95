#pragma once

// Where the YQ70 front end is tuned for a sweep step or an I/Q centre
// frequency: the LO, the RF frequency that selects the band, the channel word
// and the frequency that ends up at the centre of the 61.44 MS/s stream.
//
// The unit mixes RF down to an IF of LO - RF and takes the channel word's IF
// (channel x 960 kHz) to the centre of its I/Q stream, so a step of LO L and
// channel c is centred on L - c x 960 kHz. Centres whose channel lies below
// 38.4 MHz take the lowest band, which samples RF directly.
//
// Sweep steps lie on a 30.72 MHz LO grid (step i: LO = i x 30.72 MHz, centred
// 23.04 MHz below, channel 24), except steps 1..10, which YQ70LowFreqLOMap
// places by hand around the band edges below 300 MHz. I/Q centres use LO
// channels of 3.84 MHz and 960 kHz channel words.

#include "yq/core/model/frequency_range.h"
#include "yq/core/model/sampling.h"
#include "yq/core/yq_api.h"

namespace yq {

constexpr double kLOStepHz = 30.72e6;      // sweep LO grid
constexpr double kIQLOChannelHz = 3.84e6;  // I/Q LO grid
constexpr double kChannelHz = 960000.0;    // unit of the channel word
constexpr int kSweepChannel = 24;          // 23.04 MHz IF of every sweep step
constexpr int kFirstSweepStep = 1;
constexpr int kLastSweepStep = 489;

// One LO step of the sweep grid.
struct LOStep {
  double loFreq;             // Hz
  double rfCentre;           // Hz, centre of the step's stream
  double lowEdge, highEdge;  // Hz, the RF range the step covers, [low, high)
  double firstBin;           // first FFT bin the sweep takes, as a fraction of the FFT size
  double binCount;           // bins taken, as a fraction of the FFT size
};

// Steps 1..10; entry 0 is all zero and never read.
extern const LOStep YQ70LowFreqLOMap[11];

// LO step `step` (1 or more; the calibration tables reach 490). A step below 1
// is a programming error and stops the program.
LOStep GetLOStep(int step);

// The LO channel of the I/Q grid nearest to f: RoundToInt(f / 3.84 MHz).
int GetClosestLOStepIQ(double f);

// The front-end tuning of an I/Q stream.
struct IQTuning {
  int step;               // calibration LO step (1..490)
  double loFreq;          // Hz
  double rfFreq;          // Hz, selects the band (the RF centre of `step`)
  int channel;            // channel word
  double tunedFreq;       // Hz, the frequency at the centre of the unit's stream
  int correctionChannel;  // I/Q imbalance channel of the calibration (3.84 MHz grid)
};

// Tunes to the 960 kHz channel nearest to `centre` (Hz), through a band that
// passes that channel. A centre outside 9 kHz .. 15 GHz (or not a number) is
// first brought to the nearer end of that range and the result is
// yqSettingClamped; otherwise yqNoError. Beyond 15 GHz the VCO calibration
// values would leave their register fields.
YqStatus GetIQTuning(double centre, IQTuning& tuning);

}  // namespace yq
