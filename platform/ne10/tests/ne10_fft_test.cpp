/*
 * Checks the C transform calls against a direct double-precision DFT, for complex transforms in
 * both directions and for real forward ones. A seeded signal is kept in double as the reference
 * input, narrowed to float into an FFTW-allocated buffer at a chosen offset, transformed, and
 * compared bin by bin within a tolerance scaled to the result. Each length gets one configuration,
 * reused over the placements and released at the end, while the buffers are new for every run, so
 * an in-place result never becomes the next input.
 */
#include "platform/ne10/ne10_fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Direct DFT in double: the reference every transform is held to.
Spectrum Dft(const Spectrum& x, int sign) {
  const size_t n = x.size();
  Spectrum y(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
      // Reducing i * k modulo n keeps the angle within one turn, where it loses no precision to
      // size: for n = 8, i = 3, k = 5, 15 becomes 7, an angle of 7/8 turn.
      const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((i * k) % n) /
                           static_cast<double>(n);
      sum += x[i] * std::polar(1.0, angle);
    }
    y[k] = sum;
  }
  return y;
}

Spectrum RandomSignal(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Spectrum x(n);
  for (auto& v : x) {
    // The values are drawn as floats and only widened here, so narrowing them again in Store is
    // exact.
    v = {value(rng), value(rng)};
  }
  return x;
}

// FFTW-allocated storage, so that an offset of one sample gives a buffer that
// is certainly not SIMD-aligned.
class FloatBuffer {
 public:
  // The two spare floats leave room for the largest offset used, one complex value; the contents
  // start uninitialised.
  explicit FloatBuffer(size_t floats)
      : data_(static_cast<float*>(fftwf_malloc((floats + 2) * sizeof(float)))) {}
  ~FloatBuffer() { fftwf_free(data_); }
  FloatBuffer(const FloatBuffer&) = delete;
  FloatBuffer& operator=(const FloatBuffer&) = delete;
  float* at(size_t offsetFloats) { return data_ + offsetFloats; }

 private:
  float* data_;
};

ne10_fft_cpx_float32_t* AsComplex(float* p) { return reinterpret_cast<ne10_fft_cpx_float32_t*>(p); }

void Store(const Spectrum& x, ne10_fft_cpx_float32_t* dst) {
  for (size_t i = 0; i < x.size(); ++i) {
    dst[i] = {static_cast<float>(x[i].real()), static_cast<float>(x[i].imag())};
  }
}

// Single-precision transforms of values in [-1, 1] carry an error that grows
// like sqrt(N log N); this bound holds with margin up to the lengths tested.
void ExpectNear(const Spectrum& expected, const ne10_fft_cpx_float32_t* actual, size_t count,
                double scale) {
  // A scale of 0 demands exact equality; sqrt(n) for n = 4096 allows 64 * 1e-5 = 6.4e-4.
  const double tolerance = 1e-5 * scale;
  for (size_t k = 0; k < count; ++k) {
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next placement.
    ASSERT_NEAR(actual[k].r, expected[k].real(), tolerance) << "bin " << k;
    ASSERT_NEAR(actual[k].i, expected[k].imag(), tolerance) << "bin " << k;
  }
}

struct Placement {
  const char* name;
  size_t inOffset;   // in floats from an aligned block
  size_t outOffset;  // in floats; equal to inOffset in place
  bool inPlace;
};

constexpr Placement kPlacements[] = {
    {"aligned out of place", 0, 0, false},
    {"unaligned out of place", 2, 2, false},
    {"mixed alignment out of place", 0, 2, false},
    {"aligned in place", 0, 0, true},
    {"unaligned in place", 2, 2, true},
};

class Ne10FftTest : public ::testing::TestWithParam<int> {};

TEST_P(Ne10FftTest, ComplexForwardIsUndividedAndInverseIsDividedByN) {
  const int n = GetParam();
  const Spectrum x = RandomSignal(static_cast<size_t>(n), 7u + static_cast<unsigned>(n));
  const Spectrum forward = Dft(x, -1);
  Spectrum inverse = Dft(x, +1);
  for (auto& v : inverse) {
    // Dft divides nothing in either direction, so the expected inverse takes its 1/n here.
    v /= n;
  }
  ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32_neon(n);
  ASSERT_NE(cfg, nullptr);
  for (const Placement& placement : kPlacements) {
    SCOPED_TRACE(placement.name);
    for (int inverseFlag : {0, 1}) {
      FloatBuffer inStore(2 * static_cast<size_t>(n));
      FloatBuffer outStore(2 * static_cast<size_t>(n));
      ne10_fft_cpx_float32_t* in = AsComplex(inStore.at(placement.inOffset));
      ne10_fft_cpx_float32_t* out =
          placement.inPlace ? in : AsComplex(outStore.at(placement.outOffset));
      Store(x, in);
      ne10_fft_c2c_1d_float32_neon(out, in, cfg, inverseFlag);
      if (inverseFlag) {
        ExpectNear(inverse, out, x.size(), 1.0);
      } else {
        ExpectNear(forward, out, x.size(), std::sqrt(static_cast<double>(n)));
      }
      if (!placement.inPlace) {
        // Scale 0 makes this an exact comparison, which holds because x consists of float values.
        ExpectNear(x, in, x.size(), 0.0);  // the input is preserved
      }
    }
  }
  ne10_fft_destroy_c2c_float32(cfg);
}

TEST_P(Ne10FftTest, RealForwardGivesBinsZeroToHalfN) {
  const int n = GetParam();
  Spectrum x = RandomSignal(static_cast<size_t>(n), 11u + static_cast<unsigned>(n));
  for (auto& v : x) {
    // Assigning a real number also clears the imaginary part.
    v = v.real();
  }
  const Spectrum expected = Dft(x, -1);
  ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
  ASSERT_NE(cfg, nullptr);
  for (const size_t offset : {size_t{0}, size_t{1}}) {
    FloatBuffer inStore(static_cast<size_t>(n));
    // A real input's upper bins mirror the lower ones as conjugates, so n / 2 + 1 are enough: 5
    // for n = 8, and 1 for n = 1.
    FloatBuffer outStore(2 * static_cast<size_t>(n / 2 + 1));
    float* in = inStore.at(offset);
    for (int i = 0; i < n; ++i) {
      in[i] = static_cast<float>(x[static_cast<size_t>(i)].real());
    }
    // One real sample of input offset is one float, but one complex value of output offset is two.
    ne10_fft_cpx_float32_t* out = AsComplex(outStore.at(2 * offset));
    ne10_fft_r2c_1d_float32_neon(out, in, cfg);
    ExpectNear(expected, out, static_cast<size_t>(n / 2 + 1), std::sqrt(static_cast<double>(n)));
  }
  ne10_fft_destroy_r2c_float32(cfg);
}

// The direct DFT's cost grows with n squared, about 16.8 million terms at 4096, which limits the
// lengths practical here.
INSTANTIATE_TEST_SUITE_P(Lengths, Ne10FftTest, ::testing::Values(1, 2, 4, 8, 16, 64, 512, 4096));

TEST(Ne10FftAllocTest, LengthsOutsideTheSupportedRangeGiveNoConfiguration) {
  for (const ne10_int32_t n : {0, -1, (1 << 30) + 1}) {
    EXPECT_EQ(ne10_fft_alloc_c2c_float32_neon(n), nullptr) << n;
    EXPECT_EQ(ne10_fft_alloc_r2c_float32(n), nullptr) << n;
  }
  // Releasing null must be harmless, as a caller may pass on the result of a refused allocation.
  ne10_fft_destroy_c2c_float32(nullptr);
  ne10_fft_destroy_r2c_float32(nullptr);
}

}  // namespace
