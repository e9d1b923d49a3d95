// The pacer on its own: instant delivery by default, paced units in order and
// behind the instrument time they took, instant units queued behind paced
// ones, and Drop forgetting what is pending.

#include "sim/yq/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace sim::yq {
namespace {

using namespace std::chrono_literals;

class Collector {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    got_.push_back(bytes.empty() ? -1 : bytes[0]);
    changed_.notify_all();
  }
  // Waits (bounded) until `count` units arrived; what arrived.
  std::vector<int> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return got_.size() >= count; });
    return got_;
  }
  std::vector<int> Got() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> got_;
};

const std::uint8_t kOne[] = {1};
const std::uint8_t kTwo[] = {2};
const std::uint8_t kThree[] = {3};

TEST(YqPacer, DeliversAtOnceUnlessPaced) {
  Collector collector;
  Pacer pacer([&](std::span<const std::uint8_t> bytes) { collector.Add(bytes); });
  pacer.Submit(kOne, 1h);
  EXPECT_EQ(collector.Got(), std::vector<int>{1}) << "instant: the duration does not matter";
}

TEST(YqPacer, PacedUnitsLeaveInOrderAndInstantOnesWaitBehindThem) {
  Collector collector;
  Pacer pacer([&](std::span<const std::uint8_t> bytes) { collector.Add(bytes); });
  pacer.SetPaced(true);
  pacer.Submit(kOne, 1ms);
  pacer.Submit(kTwo, 1ms);
  pacer.SetPaced(false);
  pacer.Submit(kThree, 1ms);
  EXPECT_EQ(collector.WaitFor(3), (std::vector<int>{1, 2, 3}));
}

TEST(YqPacer, DropForgetsPendingUnits) {
  Collector collector;
  {
    Pacer pacer([&](std::span<const std::uint8_t> bytes) { collector.Add(bytes); });
    pacer.SetPaced(true);
    pacer.Submit(kOne, 1h);
    pacer.Drop();
    pacer.Submit(kTwo, 1ms);
    EXPECT_EQ(collector.WaitFor(1), std::vector<int>{2});
    pacer.Submit(kThree, 1h);
  }  // the destructor neither waits for nor delivers the last one
  EXPECT_EQ(collector.Got(), std::vector<int>{2});
}

}  // namespace
}  // namespace sim::yq
