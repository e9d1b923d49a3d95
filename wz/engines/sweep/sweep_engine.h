#pragma once

// SweepEngine: the stepped sweep's engine. The device's data path stores the
// samples of each LO step into that step's row; up to four workers take the
// rows in turn and turn each into a quarter-spectrum of minimum and maximum
// values (VideoIIR); the caller's GetSweep waits for every row, and the
// model's finisher corrects the rows and joins them into the traces. Where
// frames are too long for one thread (VideoIIR::SplitsFrames), each worker's
// processor computes half of every frame on a partner thread, and there are
// at most two workers, so that the engine still runs at most four threads.
//
// Rows and traces are reused sweep after sweep. Each row is handed over by
// two binary semaphores: row ready (data path -> worker) and row processed
// (worker -> finisher). The hand-out counter is the only other shared state
// and has its own mutex.
//
// Life: the constructor copies what it needs of the plan (so a plan changed
// or cleared later does not reach a running engine), allocates everything
// and starts the workers; it throws std::bad_alloc when memory runs out.
// Stop wakes every thread waiting in the engine, a caller in GetSweep
// included, which then returns -3; the destructor stops and joins the
// workers. A sweep whose data did not all come leaves rows half filled and
// workers waiting on rows of its middle: Restart joins the workers and
// starts the next sweep from row 0. The owner must not destroy the engine while a caller is inside
// it (the device holds it by shared pointer for that).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/convert.h"
#include "dsp/copy.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/support/semaphore.h"
#include "wz/core/support/zeroed_array.h"
#include "wz/core/wz_api.h"
#include "wz/engines/sweep/sweep_engine_interface.h"
#include "wz/engines/sweep/video_iir.h"

namespace wz {

class SweepEngine : public SweepEngineInterface {
 public:
  static constexpr int kMaxWorkers = 4;  // threads, partners included

  ~SweepEngine() override;
  SweepEngine(const SweepEngine&) = delete;
  SweepEngine& operator=(const SweepEngine&) = delete;

  // One transfer pair of 16 blocks of 18688 samples from the data path;
  // `blockIndex` is the block position within the current step. Returns the
  // position for the next pair. Rows are sized by the engine's own plan,
  // which the caller's blocks per step must match.
  int Store(const int16_t* samples, int blocksPerStep, int blockIndex) override;


  bool Restart() override;
  void Stop() override;
  bool Running() const override { return running_.load(); }

  int StepCount() const { return steps_; }
  int BinsPerStep() const { return q_; }

 protected:
  // Per-step values of the plan's patches.
  struct StepPlan {
    int band;
    int binOffset;
    bool inverted;
  };

  SweepEngine(const SweepInfo* info, const Settings* settings);

  // Runs the noise-reject or the standard finisher.
  void FinishSweep(const std::vector<double>& corrections);
  virtual void FinishStandardSweep(const std::vector<double>& corrections) = 0;
  virtual void FinishNoiseRejectSweep(const std::vector<double>& corrections) = 0;

  // Waits until row s is processed; false when the engine was stopped or
  // the row did not come within kProcessingBound (Incomplete()).
  bool WaitProcessed(int s);
  // A row of this sweep did not come in time.
  bool Incomplete() const { return incomplete_; }
  // Status of a finished sweep: -3 stopped, -15 incomplete, else 0.
  wzStatus FinishStatus() const;
  // Row s of the correction array applied to both traces of step s.
  void Correct(int s, const std::vector<double>& corrections);
  // Waits for and corrects every row in order; false when stopped.
  bool CorrectionPass(const std::vector<double>& corrections);
  // Copies `count` trace values from `first` on, clamped to the traces.
  template <typename T>
  void CopyOut(T* min, T* max, int64_t first, int64_t count) const;

  const int16_t* InputRow(int s) const {
    return rows_.data() + static_cast<size_t>(s) * static_cast<size_t>(samplesPerStep_);
  }
  double* MinRow(int s) { return minTrace_.data() + static_cast<size_t>(s) * static_cast<size_t>(q_); }
  double* MaxRow(int s) { return maxTrace_.data() + static_cast<size_t>(s) * static_cast<size_t>(q_); }

  const SweepProcessing settings_;
  const int n_;
  const int q_;
  const int w_;
  const int samplesPerStep_;
  const int blocksPerStep_;
  const int steps_;
  const int sweepLength_;
  const int startBin_;
  const int sweepBand_;
  std::vector<StepPlan> plan_;
  ZeroedArray<double> minTrace_;
  ZeroedArray<double> maxTrace_;

 private:
  void ProcessThread(int worker);
  // Starts the workers; false (none left running) when a thread cannot be
  // had.
  bool LaunchWorkers();
  // Ends the workers and waits for them; lifeMutex_ held.
  void JoinWorkers();
  // Trace values to a caller's array in its precision.
  static void CopyTrace(const double* src, float* dst, int count) { DSP::Convert_64f32f(src, dst, count); }
  static void CopyTrace(const double* src, double* dst, int count) { DSP::Copy_64f(src, dst, count); }

  // Input rows: the ADC's 16-bit samples, kept as they came.
  ZeroedArray<int16_t> rows_;
  std::vector<std::unique_ptr<VideoIIR>> processors_;
  std::unique_ptr<semaphore[]> rowReady_;
  std::unique_ptr<semaphore[]> rowProcessed_;
  std::atomic<bool> running_{true};
  // Stop and Restart may come from two threads (an abort beside a fetch).
  std::mutex lifeMutex_;
  bool stopped_ = false;     // guarded by lifeMutex_: for good
  bool incomplete_ = false;  // the finisher's (caller's thread)
  int storeStep_ = 0;  // data path only
  std::mutex handOutMutex_;
  int nextStep_ = 0;  // guarded by handOutMutex_
  std::vector<std::thread> workers_;
};

template <typename T>
void SweepEngine::CopyOut(T* min, T* max, int64_t first, int64_t count) const {
  // Values before the traces' start and past their end read zero.
  const int64_t size = static_cast<int64_t>(minTrace_.size());
  const int64_t length = std::max<int64_t>(count, 0);
  const int64_t begin = std::clamp<int64_t>(-first, 0, length);
  const int64_t end = std::clamp<int64_t>(size - first, begin, length);
  const std::pair<T*, const ZeroedArray<double>*> outputs[] = {{min, &minTrace_}, {max, &maxTrace_}};
  for (const auto& [out, trace] : outputs) {
    if (out == nullptr) continue;
    std::fill(out, out + begin, T{});
    if (end > begin) CopyTrace(trace->data() + (first + begin), out + begin, static_cast<int>(end - begin));
    std::fill(out + end, out + length, T{});
  }
}

}  // namespace wz
