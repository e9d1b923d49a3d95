#pragma once

// The records in which the configuration plans describe an acquisition to the
// rest of the library: the sweep information (one per device) with its list
// of LO steps, the input of the command-entry encoder, the WZ50A's
// residual-step list, and the WZ50D's UART switch points, which the sweep
// command reads. The plans write them on the caller's thread before the
// engine of the acquisition exists; the correction objects and the engines
// only read them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assert/always_assert.h"

namespace wz {

// One LO step of a sweep.
struct Patch {
  uint32_t binCount = 0;      // output bins this step contributes
  int32_t band = 0;           // LO-table band
  int32_t startBin = 0;       // first FFT bin used, relative as the engines define; may be negative
  double center = 0.0;        // Hz
  double ifOffset = 0.0;      // Hz: 10 MHz for WZ50A residual steps, else 0
  uint8_t inversion = 0;      // the LO-table entry's spectral inversion; 0 on the WZ50A
};

// The LO steps of a sweep in order: the first appended is step 0.
class PatchInfo {
 public:
  void Append(const Patch& patch) { patches_.push_back(patch); }
  // Keeps the storage, so that the next plan of the same size allocates nothing.
  void Clear() { patches_.clear(); }
  std::size_t Size() const { return patches_.size(); }
  bool Empty() const { return patches_.empty(); }
  // A step outside the list is a plan's mistake and stops the process.
  const Patch& operator[](std::size_t step) const {
    ALWAYS_ASSERT("wz_sweep_info", step < patches_.size());
    return patches_[step];
  }
  auto begin() const { return patches_.begin(); }
  auto end() const { return patches_.end(); }

 private:
  std::vector<Patch> patches_;
};

struct SweepInfo {
  int32_t sweepLength = 0;         // output points
  int32_t fftSize = 0;             // samples per FFT
  int32_t zeroFillCount = 0;       // FFT size minus the window length
  int32_t samplesPerStep = 0;      // blocks per step x 18688
  int32_t blocksPerStep = 0;       // 18688-sample blocks captured per LO step
  int32_t stepCount = 0;           // LO steps per sweep
  double binSize = 0.0;            // Hz between output bins: 80 MHz / FFT size x oscillator ratio
  double startFrequency = 0.0;     // Hz of output point 0
  int32_t narrowFactor = 0;        // 1, 16 or 256: the narrow-RBW decimation
  double firstCenter = 0.0;        // Hz: RF centre of the first LO step
  double narrowCenter = 0.0;       // Hz; set by no plan
  int32_t sweepBand = 0;           // LO-table band of the first centre
  int32_t bandEntryCount = 0;      // command entries of ordinary LO steps
  int32_t startBin = 0;            // bin of the concatenated FFT halves that is output point 0
  int32_t tgPadCount = 0;          // sweep length rounded up to a multiple of 8, minus it
  int32_t loStep = 0;              // LO step in 100 kHz units
  double ifFraction = 0.0;         // IF centre offset in use, as a fraction of 20 MHz
  int32_t binOffset = 0;           // IF fraction x FFT size / 4, in bins
  double ifOffsetOverride = 0.0;   // set by maintenance
  bool useIfOffsetOverride = false;  // the WZ50C/50D plan then takes the override as IF fraction
  double loOffset = 0.0;           // Hz added to the LO and IF words of every entry
  double ifCenterFraction = 0.0;   // measured by the WZ50A IF self-calibration
  int32_t narrowBinOrigins[2] = {0, 0};  // narrow-mode tuning words
  PatchInfo patches;               // one per LO step
  double iqTuningOffset = 0.0;     // Hz: WZ50A I/Q centre minus its 400 kHz grid point
  int32_t firstStepSkipCount = 0;  // bins skipped at the start of the first step
  bool bandZero = false;           // WZ50C/50D I/Q centre in band 0
};

// The input of the plans' front-end encoders of a command entry, bytes in
// order.
struct S3Ctrl {
  int8_t band = 0;
  uint8_t attenuation = 0;
  uint8_t gain = 0;
  uint8_t unused = 0;           // not read by the encoder
  uint8_t blocksExponent = 0;   // log2 of blocks per step
  uint8_t flagA = 0;            // 0 in every plan
  uint8_t flagB = 0;            // blocks per step is not a power of two
};

// A WZ50D sweep's UART switch point: from `frequency` (Hz) on, the sweep
// sends `data`.
struct UARTSweepState {
  double frequency;
  uint8_t data;
};

// The WZ50A's residual look-aside steps.
struct ResidualInfo {
  static constexpr int kMaxEntries = 32;
  int32_t count = 0;
  int32_t patchPositions[kMaxEntries] = {};   // target steps
  int32_t residualIndices[kMaxEntries] = {};  // residual-table indices, 0..5
};

}  // namespace wz
