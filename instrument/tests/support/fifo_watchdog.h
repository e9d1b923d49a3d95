#pragma once

// A FIFO made under the name of a data-folder file, for the tests that the
// library never waits on one. Code that opens it the plain way blocks until
// someone opens the other end; so that such a fault fails the test instead of
// hanging it, a watchdog thread opens the FIFO's both ends itself once the
// test has not finished for a long while (far beyond any call's duration),
// and Released() tells that it had to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace instrument_test {

class FifoWatchdog {
 public:
  explicit FifoWatchdog(const std::filesystem::path& path) : path_(path) {
    if (mkfifo(path.c_str(), 0666) != 0) ADD_FAILURE() << "no FIFO at " << path;
    watchdog_ = std::thread([this] { Watch(); });
  }

  ~FifoWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
    if (heldOpen_ >= 0) close(heldOpen_);
  }

  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // True when a call was still blocked on the FIFO when the grace ran out.
  bool Released() const {
    std::lock_guard lock(mutex_);
    return heldOpen_ >= 0;
  }

 private:
  static constexpr std::chrono::seconds kGrace{30};

  void Watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, kGrace, [this] { return done_; })) return;
    // Read and write at once: a blocked reader and a blocked writer both
    // find their partner, and a writer's bytes go into the pipe rather than
    // raising SIGPIPE. The end stays open until the test is over.
    while (!done_) {
      heldOpen_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (heldOpen_ >= 0) return;
      wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
    }
  }

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;   // guarded by mutex_
  int heldOpen_ = -1;   // guarded by mutex_
  std::thread watchdog_;
};

}  // namespace instrument_test
