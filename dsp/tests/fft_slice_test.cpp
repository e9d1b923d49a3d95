#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/fft.h"
#include "dsp/vector.h"

namespace {

// A slice equals the full transform's entries, for slices from entry 0
// (which packs DC and N/2), across N/4 (where the twiddles turn to the
// mirrored ones), wholly above it, and of every length up to a vector step
// and its tail; both scalings. A wrong twiddle, mirror or direction is of the
// order of the entries themselves.
TEST(FFT32fSliceTest, SliceEqualsTheFullTransform) {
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
      fft.FwdSlice(in.mem, work.mem, c.first, c.count);
      double largest = 0.0;
      for (int k = 0; k < entries; ++k) {
        largest = std::max({largest, std::abs(double{full[k].re}), std::abs(double{full[k].im})});
      }
      for (int i = c.first; i < c.first + c.count; ++i) {
        ASSERT_NEAR(work[i].re, full[i].re, 1e-5 * largest) << "entry " << i;
        ASSERT_NEAR(work[i].im, full[i].im, 1e-5 * largest) << "entry " << i;
      }
    }
  }
}

}  // namespace
