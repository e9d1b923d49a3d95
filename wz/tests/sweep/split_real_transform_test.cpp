// The split transform (two half-length transforms of the even and odd
// samples, joined) against the whole transform of the same windowed frame,
// with the halves computed on two threads as the sweep's processors do; and
// a processor that splits its frames, over several frames of a tone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "dsp/convert.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_transforms.h"
#include "wz/engines/sweep/split_real_transform.h"
#include "wz/engines/sweep/video_iir.h"

namespace wz_test {
using namespace wz;
namespace {

enum class Signal { kTone, kNoise };

std::vector<int16_t> SignalFrame(Signal signal, int n) {
  std::vector<int16_t> frame(static_cast<size_t>(n));
  uint32_t state = 987654321u;
  for (int i = 0; i < n; ++i) {
    double v;
    if (signal == Signal::kTone) {
      v = 0.5 * std::cos(2 * std::numbers::pi * 0.1234567 * i) + 0.25 * std::sin(2 * std::numbers::pi * 0.37 * i);
    } else {
      state = state * 1664525u + 1013904223u;
      v = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 1.8;
    }
    frame[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return frame;
}

// A Hann-like window with a zero-filled tail, scaled by 1/n as the sweep's is.
std::vector<float> Window(int n) {
  std::vector<float> window(static_cast<size_t>(n), 0.0f);
  const int used = n - n / 3;
  for (int i = 0; i < used; ++i) {
    window[static_cast<size_t>(i)] = static_cast<float>((0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / used)) / n);
  }
  return window;
}

TEST(SplitRealTransform, EqualsTheWholeTransformWithinFloatRounding) {
  struct Case {
    Signal signal;
    int n;
    int first;  // the joined slice
    int count;
    const char* what;
  };
  const Case cases[] = {
      {Signal::kTone, 1 << 19, 0, (1 << 18) + 1, "tone, every bin of a sweep's longest single frame"},
      {Signal::kNoise, 1 << 19, 0, (1 << 18) + 1, "noise, every bin"},
      {Signal::kNoise, 4096, 1024 - 37, 1024, "noise, a slice across the halves' last bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> frame = SignalFrame(c.signal, c.n);
    const std::vector<float> window = Window(c.n);

    DSP::Vector<float> windowed;
    DSP::Vector<Cplx32f> whole;
    windowed.resize(c.n);
    whole.resize(c.n / 2 + 1);
    DSP::ConvertWindowed_16s32f(frame.data(), window.data(), windowed.mem, c.n);
    platform::fftw::RealForwardTransform fft;
    ASSERT_TRUE(fft.Plan(c.n));
    fft.Execute(windowed.mem, reinterpret_cast<fftwf_complex*>(whole.mem));

    SplitRealTransform split(window.data(), c.n);
    std::thread odd([&] { split.TransformHalf(1, frame.data()); });
    split.TransformHalf(0, frame.data());
    odd.join();
    std::vector<Cplx32f> joined(static_cast<size_t>(c.n / 2 + 1), Cplx32f{0.0f, 0.0f});
    split.Join(joined.data(), c.first, c.count);

    double largest = 0.0;
    for (int k = 0; k <= c.n / 2; ++k) {
      largest = std::max(largest, std::hypot(double{whole.mem[k].re}, double{whole.mem[k].im}));
    }
    // Float rounding across log2(n) stages stays far below this; a wrong
    // twiddle, sign or mirrored index is of the order of the bins themselves.
    const double tolerance = 1e-5 * largest;
    joined[static_cast<size_t>(c.n / 2)] = {split.Nyquist(), 0.0f};
    std::vector<int> bins;
    for (int k = c.first; k < c.first + c.count; ++k) bins.push_back(k);
    bins.push_back(c.n / 2);
    int wrong = 0;
    for (const int k : bins) {
      const Cplx32f got = joined[static_cast<size_t>(k)];
      const double error = std::hypot(double{got.re} - whole.mem[k].re, double{got.im} - whole.mem[k].im);
      if (error > tolerance && ++wrong <= 3) ADD_FAILURE() << "bin " << k << " off by " << error << " of " << largest;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Four overlapping frames of 2^19 points through the min/max video filter:
// each thread's half of the bins reads the steady tone's level, and a
// mirrored slice puts a tone of the lower half into the upper one.
TEST(SplitRealTransform, ProcessorSplittingItsFramesReadsAToneInEitherHalf) {
  constexpr int kN = 1 << 19;
  constexpr int kQuarter = kN / 4;
  constexpr int kEighth = kN / 8;
  ASSERT_TRUE(VideoIIR::SplitsFrames(kN));
  SweepInfo info;
  info.fftSize = kN;
  info.samplesPerStep = kN + 3 * kQuarter;
  SweepProcessing settings;
  settings.rbwShape = 1;  // flat top: a tone between bins loses almost nothing
  settings.vbw = 300e3;
  VideoIIR processor(settings, &info);
  ASSERT_EQ(processor.Frames(), 4);

  struct Case {
    double sliceBin;  // the tone's bin above the slice's start (FFT bin N/8)
    bool flip;
    double expectedIndex;
  };
  const Case cases[] = {
      {1000.5, false, 1000.5},
      {kQuarter - 1000.5, false, kQuarter - 1000.5},
      // A flipped slice starts one bin higher and runs backwards.
      {1000.5, true, kQuarter - 1 - 999.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bin " << c.sliceBin << " flip " << c.flip);
    std::vector<int16_t> row(static_cast<size_t>(info.samplesPerStep));
    for (size_t i = 0; i < row.size(); ++i) {
      const double phase = 2 * std::numbers::pi * (kEighth + c.sliceBin) / kN * static_cast<double>(i);
      row[i] = static_cast<int16_t>(std::lround(0.5 * std::cos(phase) * 32767.0));
    }
    std::vector<double> min(kQuarter), max(kQuarter);
    processor.Process(row.data(), min.data(), max.data(), 0, kUnitsPower, kDetectorMinMax, kScaleDb, c.flip);
    const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
    EXPECT_NEAR(static_cast<double>(peak), c.expectedIndex, 0.6);
    const double toneDb = 20 * std::log10(0.5 / 2);
    EXPECT_NEAR(max[static_cast<size_t>(peak)], toneDb, 0.05);
    EXPECT_NEAR(min[static_cast<size_t>(peak)], toneDb, 0.05);
  }
}

}  // namespace
}  // namespace wz_test
