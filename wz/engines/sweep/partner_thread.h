#pragma once

// PartnerThread: a second thread that runs one fixed job for a worker on
// request, so that the worker can share a piece of work that it alone would
// finish too late: Begin hands the job over, the worker does its own share,
// Finish waits until the job has returned.
//
// Threads: one worker calls Begin and Finish, in turn; whatever the worker
// wrote before Begin is visible to the job, and whatever the job wrote is
// visible to the worker after Finish. The job never waits on the worker. The
// job is set once at construction; Begin and Finish allocate nothing. The
// destructor lets a running job return, then stops and joins the thread.

#include <atomic>
#include <functional>
#include <thread>

#include "wz/core/support/semaphore.h"

namespace wz {

class PartnerThread {
 public:
  // Starts the thread; throws std::bad_alloc when it cannot be had.
  explicit PartnerThread(std::function<void()> job);
  ~PartnerThread();
  PartnerThread(const PartnerThread&) = delete;
  PartnerThread& operator=(const PartnerThread&) = delete;

  void Begin() { start_.post(); }
  void Finish() { done_.wait(); }

 private:
  void Run();

  const std::function<void()> job_;
  semaphore start_;
  semaphore done_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace wz
