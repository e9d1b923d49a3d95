#pragma once

// GetterGate: counts the callers inside an engine's getters, so that the
// destructor, after releasing a getter that waits for data, can wait for it
// to leave before the engine's members go. A getter holds a Scope for its
// whole call.
//
// Threading: any thread; one lock of its own, never held while a getter
// waits for data.

#include <condition_variable>
#include <mutex>

namespace kq {

class GetterGate {
 public:
  class Scope {
   public:
    explicit Scope(GetterGate& gate) : gate_(gate) {
      const std::lock_guard<std::mutex> lock(gate_.mutex_);
      ++gate_.inside_;
    }
    ~Scope() {
      const std::lock_guard<std::mutex> lock(gate_.mutex_);
      if (--gate_.inside_ == 0) gate_.left_.notify_all();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    GetterGate& gate_;
  };

  // Callers inside a getter now.
  int Inside() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return inside_;
  }

  // Returns once no caller is inside. The owner has released every wait a
  // getter may be in, so this lasts as long as a getter's last copy.
  void WaitUntilEmpty() {
    std::unique_lock<std::mutex> lock(mutex_);
    left_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  int inside_ = 0;  // guarded by mutex_
};

}  // namespace kq
