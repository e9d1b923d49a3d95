#include "wz/core/support/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace wz_test {
using namespace wz;
namespace {

TEST(Semaphore, CountsToOneAtMost) {
  semaphore s;
  s.post();
  s.post();
  s.wait();
  // The second post was absorbed: a waiter now blocks until the next post.
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    s.wait();
    woke = true;
  });
  EXPECT_FALSE(woke.load());
  s.post();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(Semaphore, HandsOverBetweenThreads) {
  semaphore ready;
  semaphore done;
  int value = 0;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      ready.wait();
      ++value;
      done.post();
    }
  });
  for (int i = 0; i < 100; ++i) {
    ready.post();
    done.wait();
    EXPECT_EQ(value, i + 1);
  }
  worker.join();
}

}  // namespace
}  // namespace wz_test
