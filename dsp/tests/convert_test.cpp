#include "dsp/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dsp/detail/convert_from_int16.h"
#include "dsp/detail/convert_to_int16.h"
#include "dsp/detail/windowed_16sc.h"
#include "dsp/tests/assertion_report.h"

namespace {

// Float to 16 bits: x × 32768 truncated towards zero, held at the rails.
struct ToInt16Case {
  float x;
  int16_t expected;
};

const ToInt16Case kToInt16Cases[] = {
    {0.0f, 0},
    {-0.5f, -16384},
    {0.99999f, 32767},
    {1.0f, 32767},  // full scale saturates instead of wrapping to -32768
    {1.5f, 32767},
    {-1.0f, -32768},
    {-1.00003f, -32768},
    {-40.0f, -32768},
    {1.0f / 32768.0f, 1},
    {1.9f / 32768.0f, 1},    // truncation, not rounding
    {-1.9f / 32768.0f, -1},  // towards zero
    {std::numeric_limits<float>::infinity(), 32767},
    {-std::numeric_limits<float>::infinity(), -32768},
    {std::numeric_limits<float>::quiet_NaN(), -32768},
    {3e9f, 32767},    // beyond the 32-bit integers the conversion passes through
    {-3e9f, -32768},
};

TEST(ConvertTest, FloatToInt16TruncatesAndSaturates) {
  // Enough values that the vector body and the tail both see every case.
  std::vector<float> src;
  for (int repeat = 0; repeat < 5; ++repeat) {
    for (const ToInt16Case& c : kToInt16Cases) {
      src.push_back(c.x);
    }
  }
  const int n = static_cast<int>(src.size());
  std::vector<int16_t> plain(n), scaled(n);
  std::vector<Cplx16s> complex(n / 2);
  DSP::Convert_32f16s(src.data(), plain.data(), n);
  DSP::Convert_32f16s_Sfs(src.data(), scaled.data(), n, -15);
  DSP::Convert_32fc16sc(reinterpret_cast<const Cplx32f*>(src.data()), complex.data(), n / 2);
  for (int i = 0; i < n; ++i) {
    const ToInt16Case& c = kToInt16Cases[i % std::size(kToInt16Cases)];
    SCOPED_TRACE(c.x);
    EXPECT_EQ(plain[i], c.expected);
    EXPECT_EQ(scaled[i], c.expected);
    if (i / 2 < n / 2) {
      EXPECT_EQ(i % 2 == 0 ? complex[i / 2].re : complex[i / 2].im, c.expected);
    }
  }
}

// Every version of the kernel this processor runs gives the same results as
// the one the members pick.
TEST(ConvertTest, EveryVersionOfTheSaturatingKernelAgrees) {
  using Kernel = void (*)(const float*, int16_t*, int64_t, float);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"baseline", DSP::detail::ScaleToInt16Baseline}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) kernels.emplace_back("avx2", DSP::detail::ScaleToInt16Avx2);
  if (__builtin_cpu_supports("avx512f")) kernels.emplace_back("avx512", DSP::detail::ScaleToInt16Avx512);
#endif
  std::vector<float> src;
  for (int repeat = 0; repeat < 5; ++repeat) {
    for (const ToInt16Case& c : kToInt16Cases) src.push_back(c.x);
  }
  for (const auto& [name, kernel] : kernels) {
    SCOPED_TRACE(name);
    std::vector<int16_t> dst(src.size(), 12345);
    kernel(src.data(), dst.data(), static_cast<int64_t>(src.size()), 32768.0f);
    for (size_t i = 0; i < src.size(); ++i) {
      ASSERT_EQ(dst[i], kToInt16Cases[i % std::size(kToInt16Cases)].expected) << "value " << src[i];
    }
  }
}

// Every version of the widening kernel converts every 16-bit value exactly,
// with and without a DC offset, at lengths that end in each part of its
// vector steps and its single-value tail.
TEST(ConvertTest, EveryVersionOfTheWideningKernelIsExact) {
  using Kernel = void (*)(const int16_t*, float*, int64_t, int32_t);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"baseline", DSP::detail::Int16ToFloatBaseline},
                                                         {"dispatched", DSP::detail::Int16ToFloat}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) kernels.emplace_back("avx2", DSP::detail::Int16ToFloatAvx2);
  if (__builtin_cpu_supports("avx512f")) kernels.emplace_back("avx512", DSP::detail::Int16ToFloatAvx512);
#endif
  std::vector<int16_t> every;
  for (int v = -32768; v <= 32767; ++v) every.push_back(static_cast<int16_t>(v));
  constexpr float kNotWritten = 99.0f;
  for (const auto& [name, kernel] : kernels) {
    for (const int32_t offset : {0, 12, -32768}) {
      for (const int64_t count : {int64_t{65536}, int64_t{65536 - 1}, int64_t{65536 - 9}, int64_t{65536 - 17},
                                  int64_t{65536 - 31}, int64_t{5}}) {
        SCOPED_TRACE(testing::Message() << name << " offset " << offset << " count " << count);
        std::vector<float> dst(every.size() + 1, kNotWritten);
        kernel(every.data(), dst.data(), count, offset);
        for (int64_t i = 0; i < count; ++i) {
          ASSERT_EQ(dst[i], static_cast<float>(every[i] - offset) / 32768.0f) << "value " << every[i];
        }
        EXPECT_EQ(dst[count], kNotWritten);
      }
    }
  }
}

TEST(ConvertTest, ScaleFactorsAreNegativePowersOfTwo) {
  const float src[] = {3.75f, -3.75f, 1000.0f, 0.3f};
  int16_t s16[4];
  DSP::Convert_32f16s_Sfs(src, s16, 4, 0);
  EXPECT_EQ(s16[0], 3);
  EXPECT_EQ(s16[1], -3);
  DSP::Convert_32f16s_Sfs(src, s16, 4, 2);  // ÷ 4
  EXPECT_EQ(s16[2], 250);
  DSP::Convert_32f16s_Sfs(src, s16, 4, -8);  // × 256
  EXPECT_EQ(s16[0], 960);
  EXPECT_EQ(s16[2], 32767);

  int32_t s32[4];
  DSP::Convert_32f32s_Sfs(src, s32, 4, -17);  // the sweep plans' integer window
  EXPECT_EQ(s32[0], 491520);
  EXPECT_EQ(s32[1], -491520);
  EXPECT_EQ(s32[3], static_cast<int32_t>(static_cast<double>(0.3f) * 131072.0));
}

TEST(ConvertTest, SixteenBitSamplesToFloatAtFullScale) {
  const int16_t raw[] = {-32768, -1, 0, 1, 16384, 32767};
  std::vector<float> f(6);
  std::vector<float> viaSfs(6);
  std::vector<double> d(6);
  DSP::Convert_16s32f(raw, f.data(), 6);
  DSP::Convert_16s32f_Sfs(raw, viaSfs.data(), 6, 15);
  DSP::Convert_16s64f(raw, d.data(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f[i], raw[i] / 32768.0f);
    EXPECT_EQ(viaSfs[i], f[i]);
    EXPECT_EQ(d[i], raw[i] / 32768.0);
  }

  const Cplx16s iq[] = {{-32768, 32767}, {100, -100}, {0, 1}};
  Cplx32f plain[3], sfs[3], offset[3];
  DSP::Convert_16sc32fc(iq, plain, 3);
  DSP::Convert_16sc32fc_Sfs(iq, sfs, 3, 15);
  DSP::Convert_DCOffset_16sc32fc(iq, offset, 100, 3);
  EXPECT_EQ(plain[0].re, -1.0f);
  EXPECT_EQ(plain[0].im, 32767 / 32768.0f);
  EXPECT_EQ(sfs[1].im, -100 / 32768.0f);
  EXPECT_EQ(offset[1].re, 0.0f);
  EXPECT_EQ(offset[1].im, -200 / 32768.0f);
  EXPECT_EQ(offset[0].re, -32868 / 32768.0f);  // below full scale once the offset is removed

  // A window folded into the conversion gives bit for bit what converting and
  // then multiplying gives, over a length that runs through every vector
  // width and a tail.
  constexpr int kScaled = 37;
  std::vector<Cplx16s> samples(kScaled);
  std::vector<Cplx32f> factors(kScaled), converted(kScaled), scaled(kScaled);
  for (int i = 0; i < kScaled; ++i) {
    samples[i] = {static_cast<int16_t>(i * 1771 - 32768), static_cast<int16_t>(32767 - i * 913)};
    const float w = 0.1f + 0.037f * static_cast<float>(i);
    factors[i] = {w / 32768.0f, w / 32768.0f};
    converted[i] = {w, w};
  }
  DSP::Convert_DCOffset_16sc32fc(samples.data(), scaled.data(), 576, kScaled);
  for (int i = 0; i < kScaled; ++i) {
    converted[i] = {scaled[i].re * converted[i].re, scaled[i].im * converted[i].im};
  }
  DSP::ConvertScaled_DCOffset_16sc32fc(samples.data(), factors.data(), scaled.data(), 576, kScaled);
  for (int i = 0; i < kScaled; ++i) {
    EXPECT_EQ(scaled[i].re, converted[i].re) << i;
    EXPECT_EQ(scaled[i].im, converted[i].im) << i;
  }

  const int32_t ints[] = {-7, 16777217};
  float fromInts[2];
  DSP::Convert_32s32f(ints, fromInts, 2);
  EXPECT_EQ(fromInts[0], -7.0f);
  EXPECT_EQ(fromInts[1], 16777216.0f);  // nearest float

  const double doubles[] = {0.1, -1e40};
  float narrowed[2];
  DSP::Convert_64f32f(doubles, narrowed, 2);
  EXPECT_EQ(narrowed[0], 0.1f);
  EXPECT_EQ(narrowed[1], -std::numeric_limits<float>::infinity());
}

// The one-pass form rounds once, as converting then multiplying does, over
// lengths that cover the vector body and every tail.
TEST(ConvertTest, WindowedSamplesEqualConvertedSamplesTimesTheWindow) {
  for (int len = 1; len <= 40; ++len) {
    std::vector<int16_t> raw(len);
    std::vector<float> window(len), converted(len), windowed(len);
    for (int i = 0; i < len; ++i) {
      raw[i] = static_cast<int16_t>(i * 2731 - 32768);
      window[i] = 0.1f + 0.37f * i;
    }
    DSP::Convert_16s32f(raw.data(), converted.data(), len);
    DSP::ConvertWindowed_16s32f(raw.data(), window.data(), windowed.data(), len);
    for (int i = 0; i < len; ++i) ASSERT_EQ(windowed[i], converted[i] * window[i]) << len << " " << i;
  }
}

// Complex samples less the converter's offset, both parts times the
// sample's one window value: every version of the kernel, and the public
// call, give the floats of the plain products and write nothing past the
// end, over lengths that end in each part of the 4-, 8- and 16-sample steps
// and offsets of both signs.
TEST(ConvertTest, ComplexSamplesWindowedByOneValueEachEqualThePlainProducts) {
  using Kernel = void (*)(const Cplx16s*, const float*, Cplx32f*, int32_t, int);
  std::vector<std::pair<const char*, Kernel>> kernels = {
      {"public",
       [](const Cplx16s* src, const float* window, Cplx32f* dst, int32_t offset, int len) {
         DSP::ConvertWindowed_DCOffset_16sc32fc(src, window, dst, offset, len);
       }},
      {"baseline", DSP::detail::Windowed16scBaseline}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) kernels.emplace_back("avx2", DSP::detail::Windowed16scAvx2);
  if (__builtin_cpu_supports("avx512f")) kernels.emplace_back("avx512", DSP::detail::Windowed16scAvx512);
#endif
  constexpr Cplx32f kNotWritten = {99.0f, 99.0f};
  for (const auto& [name, kernel] : kernels) {
    for (const int len : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 1027}) {
      for (const int offset : {0, 576, -3}) {
        std::vector<Cplx16s> samples(len);
        std::vector<float> window(len);
        uint32_t seed = 99u + static_cast<uint32_t>(len);
        for (int i = 0; i < len; ++i) {
          seed = seed * 1664525u + 1013904223u;
          samples[i] = {static_cast<int16_t>(seed >> 16), static_cast<int16_t>(seed)};
          window[i] = 1e-5f * static_cast<float>(i % 13 + 1);
        }
        SCOPED_TRACE(testing::Message() << name << ", " << len << " samples, offset " << offset);
        std::vector<Cplx32f> windowed(len + 1, kNotWritten);
        kernel(samples.data(), window.data(), windowed.data(), offset, len);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(windowed[i].re, static_cast<float>(samples[i].re - offset) * window[i]) << i;
          ASSERT_EQ(windowed[i].im, static_cast<float>(samples[i].im - offset) * window[i]) << i;
        }
        EXPECT_EQ(windowed[len].re, kNotWritten.re);
      }
    }
  }
}

TEST(ConvertTest, GuardedConversionsIgnoreNullAndShortInput) {
  const float src[] = {0.5f};
  int16_t dst[] = {99};
  DSP::Convert_32f16s(nullptr, dst, 1);
  DSP::Convert_32f16s(src, dst, 0);
  DSP::Convert_32f16s_Sfs(src, nullptr, 1, 0);
  EXPECT_EQ(dst[0], 99);
  const int16_t raw[] = {5};
  float out[] = {-1.0f};
  DSP::Convert_16s32f(raw, out, 0);  // unguarded forms still convert nothing for length 0
  DSP::Convert_16s32f(raw, out, -3);
  EXPECT_EQ(out[0], -1.0f);
}

TEST(ConvertDeathTest, SixteenBitScaleFactorMustBe15EvenWithoutData) {
  EXPECT_DEATH(DSP::Convert_16s32f_Sfs(nullptr, nullptr, 0, 14),
               dsp_test::AssertionReport("scaleFactor == 15", "Convert_16s32f_Sfs", "dsp_arm"));
}

}  // namespace
