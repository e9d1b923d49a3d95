#pragma once

// A getter called on a thread of its own, for destroying an engine while the
// call waits (both builds' engine tests use it).

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "kq/core/kq_api.h"

namespace kq_test {

// A getter called on a thread of its own, for destroying an engine while the
// call waits. The call has begun once its thread blocks (the only blocking
// point between starting the thread and the call is inside the call) or has
// returned; WaitUntilInside waits for either, so the engine is never
// destroyed before the call has reached it.
class CallOnThread {
 public:
  explicit CallOnThread(std::function<kqStatus()> call)
      : thread_([this, call = std::move(call)] {
          tid_ = static_cast<pid_t>(syscall(SYS_gettid));
          started_ = true;
          result_ = call();
          returned_ = true;
        }) {}
  ~CallOnThread() {
    if (thread_.joinable()) thread_.join();
  }

  void WaitUntilInside() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(started_ && (returned_ || Blocked()))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the call never began";
      std::this_thread::yield();
    }
  }
  kqStatus Join() {
    thread_.join();
    return result_;
  }

 private:
  bool Blocked() const {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid_) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
  }

  std::atomic<pid_t> tid_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> returned_{false};
  std::atomic<kqStatus> result_{kqNoError};
  std::thread thread_;
};

}  // namespace kq_test
