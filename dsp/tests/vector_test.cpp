/*
 * Checks DSP::Vector through its public mem and capacity while it is sized, copied, emptied and
 * misused. An empty vector must show a null mem together with capacity 0, so the tests read both.
 * Checks that depend on how the allocator treats huge or freed blocks are left out under
 * AddressSanitizer.
 */
#include "dsp/vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dsp/types.h"
#include "platform/sanitizers.h"

namespace {

DSP::Vector<float> Filled(int64_t n, float first) {
  DSP::Vector<float> v;
  v.resize(n);
  for (int64_t i = 0; i < n; ++i) {
    v[i] = first + static_cast<float>(i);
  }
  return v;
}

TEST(VectorTest, ResizeGivesTheRequestedCapacityAndZeroEmpties) {
  DSP::Vector<Cplx32f> v;
  EXPECT_EQ(v.mem, nullptr);
  EXPECT_EQ(v.capacity, 0);
  v.resize(1000);
  ASSERT_NE(v.mem, nullptr);
  EXPECT_EQ(v.capacity, 1000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.mem) % 64, 0u);
  v.resize(0);
  EXPECT_EQ(v.mem, nullptr);
  EXPECT_EQ(v.capacity, 0);
}

TEST(VectorTest, FailedAllocationLeavesTheVectorEmpty) {
  DSP::Vector<Cplx64f> v;
  v.resize(4);
  // At 16 bytes each this is about 2^66 bytes, beyond size_t. The four elements held before must
  // be gone too.
  v.resize(INT64_MAX / 2);  // the byte count itself overflows
  EXPECT_EQ(v.mem, nullptr);
  EXPECT_EQ(v.capacity, 0);
#ifndef VANTREL_ADDRESS_SANITIZER  // that allocator reports an impossible size instead of failing
  v.resize(INT64_MAX / 32);  // a valid byte count that no allocator can serve
  EXPECT_EQ(v.mem, nullptr);
  EXPECT_EQ(v.capacity, 0);
#endif
}

TEST(VectorTest, CopyAndAssignmentDuplicateTheContents) {
  const DSP::Vector<float> source = Filled(5, 10.0f);
  DSP::Vector<float> copy(source);
  ASSERT_EQ(copy.capacity, 5);
  EXPECT_NE(copy.mem, source.mem);
  for (int64_t i = 0; i < 5; ++i) {
    EXPECT_EQ(copy[i], source[i]);
  }

  DSP::Vector<float> target = Filled(3, 0.0f);
  target = source;
  ASSERT_EQ(target.capacity, 5);
  EXPECT_EQ(target[4], 14.0f);

  // Source and destination are one object, so releasing the block before copying would lose the
  // contents.
  DSP::Vector<float>& alias = target;
  target = alias;
  ASSERT_EQ(target.capacity, 5);
  EXPECT_EQ(target[4], 14.0f);

  target = DSP::Vector<float>();
  EXPECT_EQ(target.mem, nullptr);
  EXPECT_EQ(target.capacity, 0);
}

#ifndef VANTREL_ADDRESS_SANITIZER  // there every block stays with the sanitizer's allocator
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  int64_t resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

TEST(VectorTest, ALargeBlockGoesBackToTheSystemWhenFreed) {
  // Once glibc has unmapped a large block of its own, it serves blocks up to
  // that size from its heap and keeps them resident after they are freed.
  void* (*volatile allocate)(size_t) = std::malloc;
  // 24 MiB exceeds the 16 MiB tested below, so the heap behaviour described above would cover that
  // block. The volatile pointer keeps the compiler from removing the allocation.
  void* const earlier = allocate(size_t{24} << 20);
  ASSERT_NE(earlier, nullptr);
  std::memset(earlier, 1, size_t{24} << 20);
  std::free(earlier);

  constexpr int64_t kBytes = int64_t{16} << 20;
  DSP::Vector<char> block;
  block.resize(kBytes);
  ASSERT_EQ(block.capacity, kBytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.mem) % 64, 0u);
  // Writing makes the pages resident; untouched ones would not count in held, and freeing them
  // would show no drop.
  std::memset(block.mem, 1, kBytes);
  const int64_t held = ResidentBytes();
  block.clear();
  EXPECT_GT(held - ResidentBytes(), kBytes * 3 / 4);
}
#endif

using VectorDeathTest = ::testing::Test;

TEST_F(VectorDeathTest, MisuseStopsWithTheNamedAssertion) {
  DSP::Vector<int> v;
  EXPECT_DEATH(v.resize(-1), "\\(false\\), function resize, file dsp_vector");
  EXPECT_DEATH(v[0], "\\(mem && pos < capacity\\), function operator\\[\\], file dsp_vector");
  v.resize(2);
  EXPECT_DEATH(v[2], "\\(mem && pos < capacity\\), function operator\\[\\], file dsp_vector");
  // Index -1 is below capacity and would satisfy the other assertion, so it needs this separate
  // one.
  EXPECT_DEATH(v[-1], "\\(pos >= 0\\), function operator\\[\\], file dsp_vector");

  DSP::Vector<int> corrupt;
  corrupt.capacity = -3;
  EXPECT_DEATH({ DSP::Vector<int> copy(corrupt); }, "\\(false\\), function resize");
  // EXPECT_DEATH runs its statement in a child process, so this one goes on to destroy corrupt and
  // needs capacity to match the null mem again.
  corrupt.capacity = 0;

  DSP::Vector<int> held;
  held.resize(1);
  int* const block = held.mem;
  held.capacity = 0;
  EXPECT_DEATH(held.clear(), "\\(capacity > 0\\), function clear, file dsp_vector");
  held.capacity = 1;
  EXPECT_EQ(held.mem, block);
}

}  // namespace
