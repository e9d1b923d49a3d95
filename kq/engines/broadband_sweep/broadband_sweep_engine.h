#pragma once

// BroadbandSweepEngine: wide spans at a wide resolution bandwidth, measured
// with the firmware's broadband detector instead of I/Q captures. The
// firmware steps its LO in 3 MHz steps and answers one reading per step on
// the command channel ('B' segments); the engine turns the readings into a
// trace of 1 MHz bins in dBm. On demand: a getter requests a sweep and waits
// for the next publication.
//
// KQ30 models: each segment (broadband_plan.h) is read with the high-gain and
// the low-gain detector; a point takes, per gain path, the lower of the two
// readings 2p steps apart (rejecting the image), the model's calibration
// turns each into power, and the high-gain reading blends the two paths. The
// whole trace is published after every segment, so the first call of a new
// engine returns with only the first segment measured.
//
// KQ10 models: two interleaved step sequences 1 MHz apart cover the span at
// once; each bin takes the readings one IF away on either side, and the trace
// is smoothed. One publication per sweep.
//
// A reply that comes short sets the USB-error flag: every later getter
// result is -11 (data are still delivered, the missing readings as zero).
// Threads: one worker; getters on the caller's thread. The worker rebuilds
// the trace under the copy-out lock, so a getter never copies half a trace.

#include <cstdint>

#include "kq/engines/broadband_sweep/basic_broadband_sweep_engine.h"
#include "kq/engines/broadband_sweep/broadband_sweep_primitives.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/engine_interface.h"

namespace kq {

class BroadbandSweepEngine : public BasicBroadbandSweepEngine<EngineInterface, BroadbandSweepPrimitives> {
 public:
  explicit BroadbandSweepEngine(const EngineHost& host);
  ~BroadbandSweepEngine() override;

 private:
  // Worker: the KQ30 segment loop, or Start10 on the KQ10 models.
  void Start();
  void Start10();
  void GenerateAutoCorrections();

  // KQ10 path.
  void MeasureKQ10Sweep();
  void CombineKQ10Bins(int firstStepMHz, int steps);
  void SmoothKQ10Trace();

  // One 'B' segment of `readings` steps from step index `first` into reply;
  // a short reply flags the link error and leaves zeros where readings are
  // missing.
  void ReadSegment(int first, std::uint8_t* reply, int readings);

  int deviceType_ = 0;

  // KQ10 path: readings of the two sequences, their levels, the bins before
  // smoothing.
  int kq10MaxSteps_ = 0;
  AlignedArray<double> levelsA_;
  AlignedArray<double> levelsB_;
  AlignedArray<double> combined_;
};

}  // namespace kq
