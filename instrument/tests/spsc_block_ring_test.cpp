// The one-producer, one-consumer block ring: a full ring refuses rather than
// overwrite unread elements, the read position wraps by any count, a window
// that starts just before the end reads the next lap's start through the
// mirror, and a producer/consumer pair sees every element once and in order.

#include "instrument/rings/spsc_block_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace instrument_test {

namespace {

constexpr int kRingTestBlocks = 4;
constexpr int kRingTestBlockLength = 8;
constexpr int kRingTestCapacity = kRingTestBlocks * kRingTestBlockLength;

// Fills the next block with stream positions first, first + 1, ...
void FillFrom(instrument::SpscBlockRing<int64_t>& ring, int64_t first) {
  int64_t* block = ring.WriteBlock();
  for (int i = 0; i < ring.BlockLength(); ++i) block[i] = first + i;
  ring.Written();
}

TEST(SpscBlockRingTest, FullRingRefusesUntilAWholeBlockIsConsumed) {
  instrument::SpscBlockRing<int64_t> ring(kRingTestBlocks, kRingTestBlockLength);
  EXPECT_EQ(ring.Available(), 0);
  EXPECT_FALSE(ring.HasBlock());
  for (int b = 0; b < kRingTestBlocks; ++b) {
    ASSERT_TRUE(ring.HasRoom()) << "block " << b;
    FillFrom(ring, int64_t{b} * kRingTestBlockLength);
  }
  EXPECT_FALSE(ring.HasRoom()) << "a fifth block would land on unread block 0";
  EXPECT_EQ(ring.Available(), kRingTestCapacity);
  ring.Consume(kRingTestBlockLength - 1);
  EXPECT_FALSE(ring.HasRoom()) << "block 0 is not yet read whole";
  ring.Consume(1);
  ASSERT_TRUE(ring.HasRoom());
  EXPECT_EQ(ring.WriteBlock(), ring.Read() - kRingTestBlockLength) << "the refilled block is block 0";

  // Read to the end by uneven counts; the position wraps onto the next lap.
  ring.Consume(kRingTestCapacity - kRingTestBlockLength - 3);
  EXPECT_EQ(ring.Read()[0], kRingTestCapacity - 3);
  FillFrom(ring, kRingTestCapacity);
  ring.Consume(5);
  EXPECT_EQ(ring.Read()[0], kRingTestCapacity + 2);
  ring.Consume(ring.Available());
  EXPECT_EQ(ring.Available(), 0);
  EXPECT_FALSE(ring.HasBlock());
}

TEST(SpscBlockRingTest, WindowAcrossTheEndReadsTheNextLapThroughTheMirror) {
  constexpr int kMirror = 5;
  instrument::SpscBlockRing<int64_t> ring(kRingTestBlocks, kRingTestBlockLength, kMirror);
  for (int b = 0; b < kRingTestBlocks; ++b) FillFrom(ring, int64_t{b} * kRingTestBlockLength);
  ring.Consume(kRingTestCapacity - 2);  // two elements before the end
  FillFrom(ring, kRingTestCapacity);    // the next lap's block 0
  ASSERT_GE(ring.Available(), kMirror + 2);
  const int64_t* window = ring.Read();
  for (int i = 0; i < kMirror + 2; ++i) EXPECT_EQ(window[i], kRingTestCapacity - 2 + i) << "element " << i;
}

TEST(SpscBlockCursorTest, EntriesOfOneWrapInOrderAndAFullRingRefuses) {
  instrument::SpscBlockCursor cursor(3, 1);
  for (int lap = 0; lap < 3; ++lap) {
    for (int e = 0; e < 3; ++e) {
      ASSERT_TRUE(cursor.HasRoom());
      EXPECT_EQ(cursor.WriteBlock(), e);
      cursor.Written();
    }
    EXPECT_FALSE(cursor.HasRoom());
    for (int e = 0; e < 3; ++e) {
      ASSERT_TRUE(cursor.HasBlock());
      EXPECT_EQ(cursor.ReadPosition(), e);
      cursor.Consume(1);
    }
    EXPECT_FALSE(cursor.HasBlock());
  }
}

// The producer writes the stream positions block by block, waiting for room;
// the consumer reads windows longer than its hop (as an FFT thread does),
// across the ring's end through the mirror. A window that is torn, stale or
// read ahead of the producer shows a wrong position.
TEST(SpscBlockRingTest, ConsumerSeesEveryElementOnceAndInOrder) {
  constexpr int kBlocks = 5;
  constexpr int kBlockLength = 64;
  constexpr int kWindow = 48;
  constexpr int kHop = 37;  // neither a block nor a divisor of the ring
  // 400 laps of the ring. Each hand-over may wait out a scheduler slice on a
  // loaded host (both threads spin with yield), so a much longer stream
  // outlasts the test's time limit there without finding more.
  constexpr int64_t kStreamBlocks = 2000;
  instrument::SpscBlockRing<int64_t> ring(kBlocks, kBlockLength, kWindow);

  std::thread producer([&] {
    for (int64_t b = 0; b < kStreamBlocks; ++b) {
      while (!ring.HasRoom()) std::this_thread::yield();
      FillFrom(ring, b * kBlockLength);
    }
  });

  const int64_t streamEnd = kStreamBlocks * kBlockLength;
  int64_t position = 0;
  int64_t wrongWindows = 0;
  while (position + kWindow <= streamEnd) {
    if (ring.Available() < kWindow) {
      std::this_thread::yield();
      continue;
    }
    const int64_t* window = ring.Read();
    for (int i = 0; i < kWindow; ++i) {
      if (window[i] != position + i) {
        ++wrongWindows;
        break;
      }
    }
    ring.Consume(kHop);
    position += kHop;
  }
  producer.join();
  EXPECT_EQ(wrongWindows, 0);
}

}  // namespace

}  // namespace instrument_test
