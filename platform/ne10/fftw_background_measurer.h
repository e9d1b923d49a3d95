#pragma once

// The plan cache's worker for transforms too long to measure while a caller
// waits: one thread, started at the first request, measures the requested
// keys one at a time, in order, each once. The thread is joined when the
// measurer is destroyed (at exit, or when the library is unloaded): a
// measurement under way is finished first (FFTW cannot stop one), the rest
// are dropped, since the estimated plans keep serving.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ne10/fftw_plan_cache.h"

namespace platform::fftw {

class BackgroundMeasurer {
 public:
  // `measure` runs on the measurer's thread, once per requested key.
  explicit BackgroundMeasurer(std::function<void(const PlanKey&)> measure);
  ~BackgroundMeasurer();
  BackgroundMeasurer(const BackgroundMeasurer&) = delete;
  BackgroundMeasurer& operator=(const BackgroundMeasurer&) = delete;

  // Queues key unless it is queued or being measured. False when the thread
  // cannot be started: the estimated plan then serves for good.
  bool Request(const PlanKey& key);

  // Drops what is queued and waits until no measurement is under way.
  void CancelAndWait();

  // Waits until every queued key has been measured.
  void WaitUntilIdle();

 private:
  void Run();

  const std::function<void(const PlanKey&)> measure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PlanKey> queue_;  // guarded by mutex_; front() is being measured while busy_
  bool busy_ = false;          // guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  std::thread thread_;
};

}  // namespace platform::fftw
