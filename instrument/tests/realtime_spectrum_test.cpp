// A real-time spectrum against plain arithmetic: it matches a direct DFT of
// the windowed counts.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/window.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace instrument_test {

namespace {

// Repeatable pseudo-random counts go through RealTimeSpectrum::Compute and, separately, through a
// DFT summed term by term in double precision. Both must use the same window, offset and bin
// order, and the resulting powers are compared point by point.
std::vector<Cplx16s> NoisyCounts(int count, uint32_t seed) {
  std::vector<Cplx16s> counts(static_cast<size_t>(count));
  for (Cplx16s& c : counts) {
    seed = seed * 1664525u + 1013904223u;
    c = {static_cast<int16_t>(seed >> 16), static_cast<int16_t>(seed)};
  }
  return counts;
}

TEST(RealTimeSpectrumTest, MatchesADirectTransformOfTheWindowedCounts) {
  struct Case {
    int n, zeroPad, startBin, points, offset;
  };
  // Trace points wholly above the centre, wrapping through it, and a padded
  // window, at the shortest lengths and one where the FFT is split.
  for (const Case& c : {Case{64, 0, 40, 20, 0}, Case{64, 8, 10, 50, 576}, Case{256, 0, 0, 256, -7},
                        Case{1024, 24, 300, 600, 3}}) {
    instrument::RealTimeSetup setup;
    setup.fftSize = c.n;
    setup.zeroPad = c.zeroPad;
    setup.startBin = c.startBin;
    instrument::RealTimeSpectrum spectrum(DSP::SpectrumWinNuttall, setup, c.points, c.offset);
    const std::vector<Cplx16s> counts = NoisyCounts(c.n, 7u + static_cast<uint32_t>(c.n));
    std::vector<float> power(static_cast<size_t>(c.points));
    spectrum.Compute(counts.data(), power.data());

    std::vector<double> window(static_cast<size_t>(c.n), 0.0);
    // The padding is split evenly: with 64 samples and a pad of 8, the window covers samples 4 to
    // 59 and the rest stay zero. Normalizing then runs over the full length, zeros included.
    DSP::BuildWindowFunction(DSP::SpectrumWinNuttall, window.data() + c.zeroPad / 2, c.n - c.zeroPad);
    DSP::NormalizeWindow(window.data(), c.n);
    double peak = 0.0;
    std::vector<double> expected(static_cast<size_t>(c.points));
    for (int p = 0; p < c.points; ++p) {
      // Trace bins count from the lowest frequency, so half the length is added to reach DFT
      // order. For N 64, start bin 40 is DFT bin 8, while start bin 10 begins at 42 and wraps to 0
      // at point 22.
      const int bin = (c.startBin + p + c.n / 2) % c.n;
      std::complex<double> sum = 0.0;
      for (int i = 0; i < c.n; ++i) {
        const std::complex<double> x((counts[i].re - c.offset) / 32768.0, (counts[i].im - c.offset) / 32768.0);
        sum += x * window[i] * std::polar(1.0, -2 * std::numbers::pi * bin * i / c.n);
      }
      expected[p] = std::norm(sum / static_cast<double>(c.n));
      peak = std::max(peak, expected[p]);
    }
    for (int p = 0; p < c.points; ++p) {
      // The tolerance follows the strongest point, because single-precision rounding error from
      // strong bins also reaches the weak ones.
      ASSERT_NEAR(power[p], expected[p], 1e-4 * peak) << "N " << c.n << " point " << p;
    }
  }
}

}  // namespace

}  // namespace instrument_test
