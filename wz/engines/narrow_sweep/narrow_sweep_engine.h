#pragma once

// NarrowSweepEngine: the WZ50A's sweep for RBWs too narrow for a transform
// of the 80 MS/s stream. The unit holds one LO position (two with noise
// reject, 400 kHz apart); the host mixes each step's real samples with a
// numeric LO down to 0 Hz, low-pass filters and decimates them by F (16, or
// 256 in two stages), and analyses the complex result with N / F point
// transforms (VideoIIRNarrow). Noise reject keeps, bin by bin, the smaller
// of the two looks.
//
// Threads: the data path's Store copies each block into a ring of 256
// blocks; one worker mixes, filters and decimates every block as it comes
// and, once a sweep's blocks are in, processes its steps and posts them;
// the caller's GetSweep waits for them. More than 256 blocks waiting marks
// the sweep as incomplete (status 8): the block is dropped. Each block
// carries its position in the sweep, so that a dropped block leaves a gap
// in its own sweep and never moves the boundaries of later ones; a dropped
// last block still ends its sweep.
//
// The numeric LO runs on: its phase carries from block to block (and the
// filters their state), so a step's decimated stream is one continuous
// signal. The first four blocks of each step let the filters settle.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/filter_iir.h"
#include "dsp/types.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/support/semaphore.h"
#include "wz/core/support/zeroed_array.h"
#include "wz/engines/sweep/sweep_engine_interface.h"
#include "wz/engines/narrow_sweep/video_iir_narrow.h"

namespace wz {

class NarrowSweepEngine final : public SweepEngineInterface {
 public:
  static constexpr int kRingBlocks = 256;
  static constexpr int kSettlingBlocks = 4;

  // Throws std::bad_alloc when memory or the worker cannot be had.
  NarrowSweepEngine(const SweepInfo* info, const Settings* settings);
  ~NarrowSweepEngine() override;

  int Store(const int16_t* samples, int blocksPerStep, int blockIndex) override;
  // The noise-reject sweep when the settings ask for rejection, else the
  // standard one.
  wzStatus GetSweep(float* min, float* max, const std::vector<double>& corrections) override;
  wzStatus GetSweep(double* min, double* max, const std::vector<double>& corrections) override;
  bool Restart() override;
  void Stop() override;
  bool Running() const override { return running_.load(); }

  template <typename T>
  wzStatus GetStandardSweep(T* min, T* max, const std::vector<double>& corrections);
  template <typename T>
  wzStatus GetNoiseRejectSweep(T* min, T* max, const std::vector<double>& corrections);

 private:
  void Worker();
  // Runs the worker; false (none running) when the thread cannot be had.
  bool Launch();
  // Processes the sweep's steps and posts them.
  void FinishSweep(int scale);
  // Mixes, filters and decimates block `block` of the sweep from ring slot
  // `slot` into the decimated stream.
  void Downsample(int slot, int block);
  // Waits for and corrects rows 0 .. rows - 1: 0, -3 when stopped, -15
  // when they did not come within kProcessingBound.
  wzStatus CollectRows(int rows, const std::vector<double>& corrections);

  const SweepProcessing settings_;
  const int factor_;
  const int nd_;
  const int qd_;
  const int blocksPerStep_;
  const int steps_;
  const int startBin_;
  const int sweepLength_;
  const int perBlock_;  // decimated samples a block
  std::vector<double> loStep_;  // radians a sample, per step
  double loPhase_ = 0.0;        // worker only: the numeric LO's running phase

  ZeroedArray<int16_t> ring_;
  std::vector<int> ringPosition_;  // the block's position in its sweep, per slot
  ZeroedArray<Cplx64f> decimated_;  // steps x blocks per step x perBlock_
  std::vector<double> minTrace_;
  std::vector<double> maxTrace_;
  std::vector<double> scratchI_;
  std::vector<double> scratchQ_;
  std::vector<double> stageI_;
  std::vector<double> stageQ_;
  DSP::IIR_64f firstI_;
  DSP::IIR_64f firstQ_;
  DSP::IIR_64f secondI_;
  DSP::IIR_64f secondQ_;
  VideoIIRNarrow processor_;

  std::atomic<int64_t> stored_{0};    // blocks stored since construction
  std::atomic<int64_t> consumed_{0};  // blocks the worker has taken
  std::atomic<bool> lost_{false};     // the sweep being collected lost blocks
  std::atomic<bool> endDropped_{false};  // its last block was dropped
  std::atomic<int> lastStatus_{0};    // of the last processed sweep
  int storeBlock_ = 0;                // data path only: next ring slot
  std::atomic<bool> running_{true};
  std::mutex lifeMutex_;  // Stop beside Restart
  bool stopped_ = false;  // guarded by lifeMutex_: for good
  semaphore blockStored_;
  std::unique_ptr<semaphore[]> stepProcessed_;
  std::thread worker_;
};

}  // namespace wz
