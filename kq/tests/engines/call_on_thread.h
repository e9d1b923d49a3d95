#pragma once

// A getter called on a thread of its own, for destroying an engine while the
// call waits (both builds' engine tests use these).

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Runs `call` on the engine from another thread, destroys the engine once
// the call is inside a getter (the engine counts them: GettersInside) or has
// already returned, and returns the call's status. The thread is joined: a
// getter left waiting hangs the test.
template <typename Engine, typename Call>
kqStatus DestroyWhileWaiting(std::unique_ptr<Engine>& engine, Call call) {
  Engine& target = *engine;
  std::atomic<int> status{1};
  std::atomic<bool> returned{false};
  std::thread getter([&] {
    status = call(target);
    returned = true;
  });
  while (target.GettersInside() == 0 && !returned) std::this_thread::yield();
  engine.reset();
  getter.join();
  return static_cast<kqStatus>(status.load());
}

// Calls the engine's GetSweep on a thread of its own, destroys the engine
// while the call waits in it, and returns the call's status.
template <typename Value, class Engine>
kqStatus DestroyWhileGetSweepWaits(std::unique_ptr<Engine>& engine, int sweepLength) {
  std::vector<Value> lo(sweepLength), hi(sweepLength);
  // The thread holds the engine's address, not the owner that is reset.
  Engine* const raw = engine.get();
  CallOnThread getter([raw, &lo, &hi] { return raw->GetSweep(lo.data(), hi.data()); });
  getter.WaitUntilInside();
  engine.reset();
  return getter.Join();
}

}  // namespace kq_test
