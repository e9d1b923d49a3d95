/*
 * Checks array reversal and matrix transpose against results worked out index by index. The flips
 * run out of place, in place and with one buffer passed as both source and destination, and the
 * double versions must agree bit for bit. The transpose works on padded rows, so a step mistaken
 * for an element count would show.
 */
#include "dsp/reorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(ReorderTest, FlipReversesEveryElementBitForBit) {
  for (int len = 1; len <= 6; ++len) {
    SCOPED_TRACE(len);
    std::vector<double> src(len);
    for (int i = 0; i < len; ++i) {
      src[i] = std::nextafter(1.0 / (i + 3), 1.0);  // not representable as float
    }
    std::vector<double> dst(len, -1.0);
    DSP::Flip_64f(src.data(), dst.data(), len);
    std::vector<double> inPlace = src;
    DSP::Flip_64f_I(inPlace.data(), len);
    // Source and destination are the same buffer here, so a plain forward copy would fail: at
    // length 3, element 0 is overwritten before element 2 needs it.
    std::vector<double> aliased = src;
    DSP::Flip_64f(aliased.data(), aliased.data(), len);
    for (int i = 0; i < len; ++i) {
      const uint64_t expected = std::bit_cast<uint64_t>(src[len - 1 - i]);
      EXPECT_EQ(std::bit_cast<uint64_t>(dst[i]), expected);
      EXPECT_EQ(std::bit_cast<uint64_t>(inPlace[i]), expected);
      EXPECT_EQ(std::bit_cast<uint64_t>(aliased[i]), expected);
    }
  }
  const float three[] = {1.0f, 2.0f, 3.0f};
  float out[] = {0.0f, 0.0f, 0.0f};
  DSP::Flip_32f(three, out, 3);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 2.0f);  // the middle element is copied too
  EXPECT_EQ(out[2], 1.0f);
  float buf[] = {1.0f, 2.0f, 3.0f, 4.0f};
  DSP::Flip_32f_I(buf, 4);
  EXPECT_EQ(buf[0], 4.0f);
  EXPECT_EQ(buf[3], 1.0f);
  DSP::Flip_32f_I(buf, 0);
  // With a null source the call must return before writing; out still holds 3, 2, 1 from the
  // earlier flip.
  DSP::Flip_32f(nullptr, out, 3);
  EXPECT_EQ(out[0], 3.0f);
}

TEST(ReorderTest, TransposeHonoursByteStepsAndLeavesPaddingAlone) {
  // A 3 × 70 block (wider than one tile) in rows padded to 72 floats,
  // transposed into 70 rows of 3 values padded to 4.
  constexpr int kRows = 3;
  constexpr int kCols = 70;
  std::vector<float> src(kRows * 72);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // Each value encodes its position, since c stays below 1000: 2069 can only come from row 2,
      // column 69.
      src[r * 72 + c] = static_cast<float>(r * 1000 + c);
    }
  }
  std::vector<float> dst(kCols * 4, -1.0f);
  // Steps are in bytes (288 per source row, 16 per destination row), while the size is the
  // source's width, then height.
  DSP::Transpose_32f_C1R(src.data(), 72 * 4, dst.data(), 4 * 4, Size_i32{kCols, kRows});
  for (int c = 0; c < kCols; ++c) {
    for (int r = 0; r < kRows; ++r) {
      EXPECT_EQ(dst[c * 4 + r], static_cast<float>(r * 1000 + c)) << r << "," << c;
    }
    EXPECT_EQ(dst[c * 4 + 3], -1.0f);
  }
  DSP::Transpose_32f_C1R(src.data(), 72 * 4, dst.data(), 16, Size_i32{0, kRows});
  DSP::Transpose_32f_C1R(nullptr, 72 * 4, dst.data(), 16, Size_i32{kCols, kRows});
  EXPECT_EQ(dst[0], 0.0f);
}

}  // namespace
