#pragma once

// The allocated heap's peak over each minute of a soak, printed as each
// minute ends. The soak's own verdict compares floors, which say whether
// memory leaks; the peaks say how high a unit's working set climbs, and
// whether the climb creeps up as the run goes on. Under AddressSanitizer
// only, where the allocator counts what it has handed out; elsewhere it
// records nothing.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/sanitizers.h"

#if defined(VANTREL_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

namespace wz_soak {

class HeapPeakLog {
 public:
  HeapPeakLog() {
#if defined(VANTREL_ADDRESS_SANITIZER)
    sampler_ = std::thread([this] { Run(); });
#endif
  }
  ~HeapPeakLog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (sampler_.joinable()) sampler_.join();
  }
  HeapPeakLog(const HeapPeakLog&) = delete;
  HeapPeakLog& operator=(const HeapPeakLog&) = delete;

 private:
#if defined(VANTREL_ADDRESS_SANITIZER)
  void Run() {
    constexpr auto kSampleEvery = std::chrono::milliseconds(50);
    constexpr auto kMinute = std::chrono::minutes(1);
    constexpr double kMiB = 1024.0 * 1024.0;
    int minute = 1;
    std::size_t peak = 0;
    auto minuteEnds = std::chrono::steady_clock::now() + kMinute;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kSampleEvery, [this] { return stopping_; })) {
      peak = std::max(peak, __sanitizer_get_current_allocated_bytes());
      if (std::chrono::steady_clock::now() < minuteEnds) continue;
      std::printf("heap peak, minute %d: %.1f MiB\n", minute, static_cast<double>(peak) / kMiB);
      std::fflush(stdout);
      ++minute;
      peak = 0;
      minuteEnds += kMinute;
    }
  }
#endif

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread sampler_;
};

}  // namespace wz_soak
