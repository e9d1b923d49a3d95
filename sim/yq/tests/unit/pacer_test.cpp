// The pacer on its own: instant delivery by default, paced units in order and
// behind the instrument time they took, instant units queued behind paced
// ones, units due at once handed on by the submitter, and Drop forgetting
// what is pending.

#include "sim/yq/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sim::yq {
namespace {

using namespace std::chrono_literals;

class Collector {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    got_.push_back(bytes.empty() ? -1 : bytes[0]);
    threads_.push_back(std::this_thread::get_id());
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
  // The thread that delivered the `index`th unit.
  std::thread::id DeliveredOn(std::size_t index) {
    std::lock_guard lock(mutex_);
    return threads_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> got_;
  std::vector<std::thread::id> threads_;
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

// The pacer's thread may not run for a long while on a busy machine: a unit
// due at once must not wait for it (the host's wait for an aux answer would
// run out first).
TEST(YqPacer, UnitDueAtOnceLeavesWithinSubmitBehindOverdueOnes) {
  Collector collector;
  Pacer pacer([&](std::span<const std::uint8_t> bytes) { collector.Add(bytes); });
  pacer.SetPaced(true);
  pacer.Submit(kOne, 0s);
  ASSERT_EQ(collector.Got(), std::vector<int>{1}) << "an answer on a pipe run dry";
  EXPECT_EQ(collector.DeliveredOn(0), std::this_thread::get_id());

  pacer.Submit(kTwo, 1ms);
  std::this_thread::sleep_for(20ms);
  pacer.Submit(kThree, 0s);
  ASSERT_EQ(collector.Got(), (std::vector<int>{1, 2, 3})) << "behind one overdue, whoever hands that on";
  EXPECT_EQ(collector.DeliveredOn(2), std::this_thread::get_id());

  pacer.Submit(kOne, 1h);
  pacer.Submit(kTwo, 0s);
  EXPECT_EQ(collector.Got().size(), 3u) << "behind one not yet due, it waits its turn";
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
