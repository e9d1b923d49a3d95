/*
 * Runs the job once per Begin on its own thread, looping between the two semaphores until the
 * destructor ends it.
 */
#include "wz/engines/sweep/partner_thread.h"

#include <new>
#include <utility>

namespace wz {

PartnerThread::PartnerThread(std::function<void()> job) : job_(std::move(job)) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    throw std::bad_alloc();
  }
}

PartnerThread::~PartnerThread() {
  // Set before the post, so the woken thread returns instead of running the job again.
  stopping_.store(true);
  start_.post();
  thread_.join();
}

void PartnerThread::Run() {
  for (;;) {
    start_.wait();
    if (stopping_.load()) return;
    job_();
    done_.post();
  }
}

}  // namespace wz
