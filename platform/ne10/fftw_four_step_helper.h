#pragma once

// FourStepHelper: a second thread that a four-step transform shares each of
// its passes with (fftw_four_step_transform.h). The passes are bound by how
// many cache lines one core can have in flight, not by the memory itself: a
// second core streams its share of the tiles and rows beside the first.
//
// The thread sleeps until it is given a pass, runs it, and says when it is
// done; it waits on nothing else, so a caller waiting for it always gets it
// back once its share is computed. The pass divides its work between the
// two as they claim it, so a helper that the scheduler runs late takes less,
// and one that has not started by the time the caller has claimed all of it
// is not waited for. It is started with the object and stopped and joined
// with it. One caller at a time: a transform that finds the helper taken
// runs the whole pass itself.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::fftw {

class FourStepHelper {
 public:
  // Starts the thread; throws std::system_error when it cannot be started.
  FourStepHelper();
  ~FourStepHelper();
  FourStepHelper(const FourStepHelper&) = delete;
  FourStepHelper& operator=(const FourStepHelper&) = delete;

  // The helper for the caller alone until Give; false while another caller
  // has it. Takes no lock.
  bool TryTake() { return !taken_.test_and_set(std::memory_order_acquire); }
  void Give() { taken_.clear(std::memory_order_release); }

  // Runs pass(1) on the helper and pass(0) on the calling thread, and returns
  // once pass(0) is done and pass(1) is either done or was never begun: what
  // the helper wrote is then the caller's to read. pass(0) must leave
  // nothing for pass(1) to do once it returns. Allocates nothing.
  template <typename Pass>
  void RunBoth(const Pass& pass) {
    Start([](const void* context, int lane) { (*static_cast<const Pass*>(context))(lane); }, &pass);
    pass(0);
    Finish();
  }

 private:
  using Task = void (*)(const void* context, int lane);

  void Start(Task task, const void* context);
  // Withdraws the task if the helper has not begun it, else waits for it.
  void Finish();
  void Loop();

  std::atomic_flag taken_ = ATOMIC_FLAG_INIT;
  std::mutex mutex_;
  std::condition_variable given_;  // a task or the stop, for the helper
  std::condition_variable done_;   // the task finished, for the caller
  Task task_ = nullptr;            // guarded by mutex_: the pass given, null when none
  const void* context_ = nullptr;  // guarded by mutex_
  bool running_ = false;           // guarded by mutex_: the helper has begun the task
  bool stop_ = false;              // guarded by mutex_
  std::thread thread_;
};

}  // namespace platform::fftw
