/*
 * Checks decimation, which keeps one sample per group of factor, and its counterpart, which
 * spreads samples out with zeros between them. The phase is the index of the wanted sample within
 * its group; decimation reads it on entry and rewrites it for the next block, so a stream can be
 * fed in pieces. Arguments that are refused must leave the count and the phase as they were.
 */
#include "dsp/resample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<float> Counting(int n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), 0.0f);
  return v;
}

struct SampleDownCase {
  int srcLen;
  int factor;
  int phase;
  std::vector<float> kept;  // the source is 0, 1, 2, ... so values are indices
  // Where the next kept sample falls, counted from the start of the following block. For 9
  // samples, factor 4, phase 3, the kept indices are 3 and 7; the next would be 11, which is 11 -
  // 9 = 2.
  int nextPhase;
};

TEST(ResampleTest, SampleDownKeepsEveryFactorthSampleFromThePhase) {
  const SampleDownCase cases[] = {
      {10, 2, 0, {0, 2, 4, 6, 8}, 0},
      {9, 4, 3, {3, 7}, 2},
      {3, 4, 3, {}, 0},
      {1, 1, 0, {0}, 0},
      {7, 3, 1, {1, 4}, 0},
  };
  for (const SampleDownCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.srcLen << "/" << c.factor << "/" << c.phase);
    const std::vector<float> src = Counting(c.srcLen);
    std::vector<float> dst(c.srcLen, -1.0f);
    int dstLen = -1;
    int phase = c.phase;
    DSP::SampleDown_32f(src.data(), c.srcLen, dst.data(), &dstLen, c.factor, &phase);
    // Stops the test on a mismatch, because the next line builds a range from dstLen.
    ASSERT_EQ(dstLen, static_cast<int>(c.kept.size()));
    EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + dstLen), c.kept);
    EXPECT_EQ(phase, c.nextPhase);
  }
}

// A stream cut into blocks anywhere decimates exactly as the whole stream.
TEST(ResampleTest, SampleDownPhaseCarriesAcrossBlocksSplitAnywhere) {
  constexpr int kTotal = 41;
  std::vector<Cplx32f> stream(kTotal);
  for (int i = 0; i < kTotal; ++i) {
    stream[i] = {static_cast<float>(i), static_cast<float>(-i)};
  }
  for (int factor = 1; factor <= 5; ++factor) {
    std::vector<Cplx32f> whole(kTotal);
    int wholeLen = 0;
    int wholePhase = 0;
    DSP::SampleDown_32fc(stream.data(), kTotal, whole.data(), &wholeLen, factor, &wholePhase);
    for (int cut = 1; cut < kTotal; ++cut) {
      // When secondCut reaches kTotal (cut 33, for example, gives 34, then 41) the third block is
      // empty, and that call must pass the phase through unchanged. Small cuts also give blocks
      // shorter than the factor, which may keep nothing.
      for (int secondCut = cut + 1; secondCut <= kTotal; secondCut += 7) {
        SCOPED_TRACE(::testing::Message() << "factor " << factor << " cuts " << cut << ", "
                                          << secondCut);
        std::vector<Cplx32f> pieces;
        int phase = 0;
        const int bounds[] = {0, cut, secondCut, kTotal};
        for (int b = 0; b < 3; ++b) {
          // Decimated in place in a copy of the block, as the engines do.
          std::vector<Cplx32f> block(stream.begin() + bounds[b], stream.begin() + bounds[b + 1]);
          int len = -1;
          DSP::SampleDown_32fc(block.data(), static_cast<int>(block.size()), block.data(), &len,
                               factor, &phase);
          // The count is not read for an empty block; if it were still -1, the range would end
          // before it begins.
          if (!block.empty()) {
            pieces.insert(pieces.end(), block.begin(), block.begin() + len);
          }
        }
        ASSERT_EQ(static_cast<int>(pieces.size()), wholeLen);
        for (int i = 0; i < wholeLen; ++i) {
          EXPECT_EQ(pieces[i].re, whole[i].re);
          EXPECT_EQ(pieces[i].im, whole[i].im);
        }
        EXPECT_EQ(phase, wholePhase);
      }
    }
  }
}

TEST(ResampleTest, SampleDownRefusesAPhaseOutsideTheGroup) {
  const std::vector<float> src = Counting(8);
  std::vector<float> dst(8, -1.0f);
  // With factor 4 the valid phases are 0 to 3, so 4 is the first one too large.
  for (const int badPhase : {4, 5, -1}) {
    int dstLen = 77;
    int phase = badPhase;
    DSP::SampleDown_32f(src.data(), 8, dst.data(), &dstLen, 4, &phase);
    EXPECT_EQ(dstLen, 77);
    EXPECT_EQ(phase, badPhase);
    EXPECT_EQ(dst[0], -1.0f);
  }
  int dstLen = 77;
  int phase = 0;
  DSP::SampleDown_32f(src.data(), 8, dst.data(), &dstLen, 0, &phase);  // no such factor
  EXPECT_EQ(dstLen, 77);
}

TEST(ResampleTest, SampleUpPutsEachSampleAtThePhaseOfItsGroup) {
  const float src[] = {1.0f, 2.0f, 3.0f};
  std::vector<float> dst(9, -1.0f);
  int dstLen = 0;
  // Sample k lands at k * 3 + 1, so 2.0 goes to index 4. Output comes in whole groups, which is
  // why the phase comes back unchanged.
  int phase = 1;
  DSP::SampleUp_32f(src, 3, dst.data(), &dstLen, 3, &phase);
  EXPECT_EQ(dstLen, 9);
  EXPECT_EQ(phase, 1);
  EXPECT_EQ(dst, (std::vector<float>{0, 1, 0, 0, 2, 0, 0, 3, 0}));

  phase = 0;
  DSP::SampleUp_32f(src, 3, dst.data(), &dstLen, 1, &phase);
  EXPECT_EQ(dstLen, 3);
  EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + 3), (std::vector<float>{1, 2, 3}));

  // A phase equal to the factor is already outside the group; the odd dstLen shows whether the
  // call wrote a count.
  phase = 3;
  dstLen = -5;
  DSP::SampleUp_32f(src, 3, dst.data(), &dstLen, 3, &phase);
  EXPECT_EQ(dstLen, -5);
  EXPECT_EQ(phase, 3);
}

}  // namespace
