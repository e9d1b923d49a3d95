// The signal that wakes a sleeping engine thread: a wake-up that comes while
// the other thread is between looking for work and going to sleep must not
// be lost, and one that comes before the sleep must end it at once.

#include <gtest/gtest.h>

#include <thread>

#include "instrument/base/wake_signal.h"

namespace instrument_test {

namespace {

TEST(WakeSignal, ANotifyBeforeTheWaitEndsItAtOnce) {
  instrument::WakeSignal signal;
  signal.Notify();
  signal.Notify();  // does not count: the one Wait below takes both
  signal.Wait();
}

// Two threads hand a turn back and forth: each wake-up comes at any point of
// the other thread's way into its wait, and a lost one stops the exchange.
TEST(WakeSignal, NoWakeUpIsLostInAHandOverBackAndForth) {
  constexpr int kRounds = 20000;
  instrument::WakeSignal toPeer;
  instrument::WakeSignal toMain;
  int turns = 0;  // ordered by the signals: each thread writes it only on its turn
  std::thread peer([&] {
    for (int i = 0; i < kRounds; ++i) {
      toPeer.Wait();
      ++turns;
      toMain.Notify();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ++turns;
    toPeer.Notify();
    toMain.Wait();
  }
  peer.join();
  EXPECT_EQ(turns, 2 * kRounds);
}

}  // namespace

}  // namespace instrument_test
