/*
 * Checks the fill, clear, copy and move calls on small literal arrays, looking at the entries next
 * to the touched range as well as at the range itself. A second group passes null pointers and
 * lengths of zero or less and expects the data to stay as it was.
 */
#include "dsp/copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CopyTest, ZeroSetCopyAndMove) {
  std::vector<float> f = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  DSP::Zero_32f(f.data() + 1, 2);
  EXPECT_EQ(f, (std::vector<float>{1.0f, 0.0f, 0.0f, 4.0f, 5.0f}));
  DSP::Set_32f(-2.5f, f.data(), 2);
  EXPECT_EQ(f[1], -2.5f);
  EXPECT_EQ(f[2], 0.0f);

  // Overlapping move forwards and backwards.
  std::vector<float> m = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // A plain ascending copy would smear the leading 1 over all five entries, so the source must be
  // read before it is overwritten.
  DSP::Move_32f(m.data(), m.data() + 1, 4);
  EXPECT_EQ(m, (std::vector<float>{1.0f, 1.0f, 2.0f, 3.0f, 4.0f}));
  DSP::Move_32f(m.data() + 1, m.data(), 4);
  EXPECT_EQ(m, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 4.0f}));

  const Cplx16s iq[] = {{1, -1}, {32767, -32768}};
  Cplx16s iqCopy[2] = {};
  DSP::Copy_16sc(iq, iqCopy, 2);
  EXPECT_EQ(iqCopy[1].re, 32767);
  EXPECT_EQ(iqCopy[1].im, -32768);

  Cplx64f c[3];
  DSP::Set_64fc({1.5, -0.5}, c, 3);
  EXPECT_EQ(c[2].im, -0.5);
  DSP::Zero_64fc(c, 3);
  EXPECT_EQ(c[1].re, 0.0);

  uint8_t bytes[4] = {9, 9, 9, 9};
  DSP::Set_8u(7, bytes, 3);
  DSP::Zero_8u(bytes, 1);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[3], 9);
}

TEST(CopyTest, GuardsLeaveTheDestinationAlone) {
  int32_t v[2] = {4, 4};
  DSP::Zero_32s(v, 0);
  DSP::Zero_32s(nullptr, 2);
  DSP::Set_32s(1, v, -1);
  DSP::Copy_32s(nullptr, nullptr, 0);  // unguarded, but a zero length touches nothing
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 4);
}

}  // namespace
