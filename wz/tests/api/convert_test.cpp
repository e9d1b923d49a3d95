// The sample conversions of the exports: scaling by any power of two, the
// saturation to 16 bits, and the argument checks.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "wz/core/wz_api.h"

namespace {

// The table pairs ordinary scaling with the ends of the float range. 1 x 2^-149 is the smallest
// positive float, 1 x 2^-200 underflows to 0 and 1 x 2^128 overflows to infinity. Zero must stay
// zero even at shift 5000, where multiplying by an infinite scale factor would give NaN.
TEST(WzConvert, SixteenBitSamplesScaleByTwoToTheShift) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    int16_t in;
    int32_t shift;
    float out;
  };
  const Case cases[] = {
      {16384, -15, 0.5f},   {-32768, -15, -1.0f}, {1, -15, 1.0f / 32768}, {0, -15, 0.0f},
      {16384, 0, 16384.0f}, {-3, 3, -24.0f},      {5, -1, 2.5f},          {1, -149, 0x1p-149f},
      {1, -200, 0.0f},      {1, 128, kInf},       {-1, 5000, -kInf},      {0, 5000, 0.0f},
  };
  for (const Case& c : cases) {
    // 99 is no case's result, so a call that reports success without writing fails the comparison.
    float out = 99.0f;
    EXPECT_EQ(wzConvert_16s32f(&c.in, &out, c.shift, 1), wzNoError);
    EXPECT_EQ(out, c.out) << c.in << " x 2^" << c.shift;
  }
  // A block goes through as a whole.
  const std::vector<int16_t> src = {1, 2, 3, 4, 5};
  std::vector<float> dst(src.size());
  ASSERT_EQ(wzConvert_16s32f(src.data(), dst.data(), 1, 5), wzNoError);
  EXPECT_EQ(dst, (std::vector<float>{2, 4, 6, 8, 10}));
}

TEST(WzConvert, FloatsScaleTruncateAndSaturate) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int32_t shift;
    int16_t out;
  };
  // 1.0 x 2^15 is 32768, one above the largest 16-bit value, so it saturates to 32767, while -1.0
  // lands exactly on -32768. The 7.9 pair tells truncation toward zero from rounding down, which
  // would give -8. NaN has a fixed result too, the negative limit.
  const Case cases[] = {
      {0.5f, 15, 16384},    {-0.5f, 15, -16384},  {1.0f, 15, 32767},    {-1.0f, 15, -32768},
      {2.0f, 15, 32767},    {-3.0f, 15, -32768},  {kInf, 0, 32767},     {-kInf, 0, -32768},
      {kNaN, 15, -32768},   {7.9f, 0, 7},         {-7.9f, 0, -7},       {100.0f, -2, 25},
      {0.0f, 127, 0},       {1e-30f, 127, 32767}, {3e38f, -500, 0},     {40000.0f, 0, 32767},
  };
  for (const Case& c : cases) {
    int16_t out = 1234;
    EXPECT_EQ(wzConvert_32f16s(&c.in, &out, c.shift, 1), wzNoError);
    EXPECT_EQ(out, c.out) << c.in << " x 2^" << c.shift;
  }
}

// The limits differ by direction: a float-to-integer shift of 128 is refused although 127 is
// accepted above, while the other direction takes 5000. A count of zero succeeds.
TEST(WzConvert, BadArgumentsAreRefusedAndWriteNothing) {
  const float f = 0.5f;
  const int16_t s = 7;
  float fOut = 99.0f;
  int16_t sOut = 99;
  EXPECT_EQ(wzConvert_32f16s(nullptr, &sOut, 15, 1), wzNullPtrErr);
  EXPECT_EQ(wzConvert_32f16s(&f, nullptr, 15, 1), wzNullPtrErr);
  EXPECT_EQ(wzConvert_32f16s(&f, &sOut, 15, -1), wzInvalidParameterErr);
  EXPECT_EQ(wzConvert_32f16s(&f, &sOut, 128, 1), wzInvalidParameterErr);
  EXPECT_EQ(wzConvert_32f16s(&f, &sOut, 15, 0), wzNoError);
  EXPECT_EQ(wzConvert_16s32f(nullptr, &fOut, -15, 1), wzNullPtrErr);
  EXPECT_EQ(wzConvert_16s32f(&s, nullptr, -15, 1), wzNullPtrErr);
  EXPECT_EQ(wzConvert_16s32f(&s, &fOut, -15, -1), wzInvalidParameterErr);
  EXPECT_EQ(wzConvert_16s32f(&s, &fOut, -15, 0), wzNoError);
  // The outputs are shared by all the calls above, so one check at the end catches a write by any
  // of them, including the zero-count ones.
  EXPECT_EQ(sOut, 99);
  EXPECT_EQ(fOut, 99.0f);
}

}  // namespace
