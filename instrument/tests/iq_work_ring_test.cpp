// The USB engine's work-ring hand-over: a full ring refuses the producer
// instead of handing it an entry the consumer has not taken, and entries
// reach the consumer whole and in order while the producer drops what does
// not fit, each gap marked on the first entry after it and nowhere else.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "instrument/rings/iq_work_ring.h"

namespace instrument_test {

namespace {

TEST(IQWorkRingIndexTest, FullRingRefusesAndEntriesWrapInOrder) {
  constexpr int kEntries = 4;
  instrument::IQWorkRingIndex ring(kEntries);
  EXPECT_EQ(ring.SlotToTake(), -1);
  for (int k = 0; k < kEntries; ++k) {
    ASSERT_EQ(ring.SlotToFill(), k);
    ring.Filled();
  }
  EXPECT_EQ(ring.SlotToFill(), -1);  // entry 0 is still unread
  EXPECT_EQ(ring.SlotToTake(), 0);
  ring.Taken();
  EXPECT_EQ(ring.SlotToFill(), 0);
  ring.Filled();
  for (const int expected : {1, 2, 3, 0}) {
    ASSERT_EQ(ring.SlotToTake(), expected);
    ring.Taken();
  }
  EXPECT_EQ(ring.SlotToTake(), -1);
}

// A block dropped at a full ring lies after every entry still waiting: the
// gap belongs to the next entry filled, not to the next one taken.
TEST(IQWorkRingIndexTest, GapOfADroppedBlockGoesWithTheNextEntryFilled) {
  constexpr int kEntries = 4;
  instrument::IQWorkRingIndex ring(kEntries);
  for (int k = 0; k < kEntries; ++k) ring.Filled();
  ASSERT_EQ(ring.SlotToFill(), -1);
  ring.NoteGap();  // the block that found the ring full
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(ring.FollowsGap()) << "entry " << ring.SlotToTake();
    ring.Taken();
  }
  ring.Filled();  // after the gap
  ring.Filled();
  for (const bool expected : {false, false, true, false}) {
    ASSERT_GE(ring.SlotToTake(), 0);
    EXPECT_EQ(ring.FollowsGap(), expected) << "entry " << ring.SlotToTake();
    ring.Taken();
  }
  EXPECT_EQ(ring.SlotToTake(), -1);
}

TEST(IQWorkRingIndexTest, ConsumerGetsWholeEntriesInOrderWhileTheProducerDrops) {
  constexpr int kEntries = 20;
  constexpr uint64_t kBlocks = 200000;
  struct Entry {
    uint64_t sequence = 0;
    uint64_t check = 0;  // written last: a torn entry fails the check
  };
  std::array<Entry, kEntries> entries{};
  instrument::IQWorkRingIndex ring(kEntries);
  uint64_t dropped = 0;
  std::atomic<bool> done{false};

  std::thread producer([&] {
    for (uint64_t s = 1; s <= kBlocks; ++s) {
      const int w = ring.SlotToFill();
      if (w < 0) {
        ++dropped;
        ring.NoteGap();
        continue;
      }
      entries[static_cast<size_t>(w)].sequence = s;
      entries[static_cast<size_t>(w)].check = s * 3;
      ring.Filled();
    }
    done.store(true, std::memory_order_release);
  });

  uint64_t taken = 0, last = 0;
  bool ordered = true;
  // An entry follows a gap exactly when blocks are missing before it.
  uint64_t gapsMisplaced = 0;
  while (true) {
    const bool finished = done.load(std::memory_order_acquire);
    const int r = ring.SlotToTake();
    if (r < 0) {
      if (finished) break;
      std::this_thread::yield();
      continue;
    }
    const Entry e = entries[static_cast<size_t>(r)];
    ordered = ordered && e.sequence > last && e.check == e.sequence * 3;
    if (ring.FollowsGap() != (e.sequence != last + 1)) ++gapsMisplaced;
    last = e.sequence;
    ++taken;
    ring.Taken();
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(taken + dropped, kBlocks);
  EXPECT_EQ(gapsMisplaced, 0u);
}

}  // namespace

}  // namespace instrument_test
