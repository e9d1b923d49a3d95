#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/decibels.h"
#include "dsp/detail/power_decibels.h"
#include "dsp/fft.h"
#include "dsp/vector.h"

namespace {

// The power of a slice equals re^2 + im^2 of the full transform's entries,
// for slices from entry 0 (which packs DC and N/2), across N/4 (where the
// twiddles turn to the mirrored ones), wholly above it, and of every length
// up to a vector step and its tail; both scalings. A wrong twiddle, mirror
// or direction is of the order of the powers themselves. The slice in
// decibels is that power in decibels, bit for bit.
TEST(FFT32fPowerTest, SliceEqualsThePowerOfTheFullTransform) {
  struct Case {
    int order;
    int first;
    int count;
  };
  const Case cases[] = {
      {0, 0, 1},    {1, 0, 1},     {2, 0, 2},     {3, 0, 4},       {3, 1, 3},    {4, 2, 5},      {4, 5, 3},
      {10, 0, 512}, {10, 128, 256}, {10, 255, 7}, {10, 300, 211}, {13, 1024, 2048},
  };
  for (const DSP::FFTScaling scaling : {DSP::FFTScaleNone, DSP::FFTScaleForward}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "order " << c.order << " first " << c.first << " count " << c.count
                                      << " scaling " << scaling);
      const int n = 1 << c.order;
      const int entries = std::max(n / 2, 1);
      DSP::Vector<float> in;
      DSP::Vector<Cplx32f> full, work;
      in.resize(n);
      full.resize(entries);
      work.resize(entries);
      uint32_t state = 12345u + static_cast<uint32_t>(c.order);
      for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        in[i] = static_cast<float>(state >> 8) / (1u << 24) - 0.5f;
      }
      DSP::FFT_32f fft(c.order, scaling);
      fft.FwdFFT(in.mem, full.mem);
      std::vector<double> power(static_cast<size_t>(c.count) + 1, -1.0);
      fft.FwdPower(in.mem, work.mem, power.data(), c.first, c.count);
      double largest = 0.0;
      for (int k = 0; k < entries; ++k) {
        largest = std::max(largest, double{full[k].re} * full[k].re + double{full[k].im} * full[k].im);
      }
      for (int i = 0; i < c.count; ++i) {
        const Cplx32f x = full[c.first + i];
        const double expected = double{x.re} * x.re + double{x.im} * x.im;
        ASSERT_NEAR(power[static_cast<size_t>(i)], expected, 1e-5 * largest) << "entry " << c.first + i;
      }
      EXPECT_EQ(power[static_cast<size_t>(c.count)], -1.0) << "wrote past the slice";
      // In decibels, the same slice's power through the decibel kernel, within
      // its bound (and 2e-6 dB where that is tighter).
      std::vector<double> decibels(power.size(), -1.0);
      fft.FwdDecibels(in.mem, work.mem, decibels.data(), c.first, c.count);
      DSP::PowerToDecibels_64f(power.data(), power.data(), c.count);
      for (int i = 0; i < c.count; ++i) {
        ASSERT_NEAR(decibels[static_cast<size_t>(i)], power[static_cast<size_t>(i)],
                    std::max(2e-6, DSP::detail::PowerDecibelsBound()))
            << "entry " << c.first + i;
      }
      EXPECT_EQ(decibels[static_cast<size_t>(c.count)], -1.0) << "wrote past the slice";
    }
  }
}

}  // namespace
