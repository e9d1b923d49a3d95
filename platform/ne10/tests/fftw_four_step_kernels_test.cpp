// The four-step transform's per-point kernels: every AVX2 version gives the
// plain version's values over lengths that end inside and on its vector
// width, on arrays off the vector alignment (where it cannot stream its
// stores) as well as on aligned ones, and writes nothing outside its range.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ne10/fftw_four_step_kernels.h"

namespace {

using platform::fftw::four_step::Complex;
using platform::fftw::four_step::Kernels;
using platform::fftw::four_step::kPowerRows;

constexpr float kUntouched = -7.0f;

// 64-byte aligned floats, set to kUntouched; At(offset) is `offset` floats in.
struct Floats {
  explicit Floats(size_t n) : memory(fftwf_alloc_real(n)), size(n) { std::fill(memory, memory + n, kUntouched); }
  ~Floats() { fftwf_free(memory); }
  Floats(const Floats&) = delete;
  Floats& operator=(const Floats&) = delete;
  float* At(size_t offset) const { return memory + offset; }
  std::vector<float> Values() const { return std::vector<float>(memory, memory + size); }
  float* memory;
  size_t size;
};

void FillNoise(float* values, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    values[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
}

// Equal within a rounding step of single precision (the versions may order a
// complex product's operations differently), kUntouched where either left it.
void ExpectSameValues(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], 2e-7f * std::max(1.0f, std::abs(expected[i]))) << "at " << i;
  }
}

class FourStepKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    avx2_ = platform::fftw::four_step::Avx2Kernels();
    if (!avx2_) GTEST_SKIP() << "no AVX2 on this processor";
  }
  const Kernels& generic_ = platform::fftw::four_step::GenericKernels();
  const Kernels* avx2_ = nullptr;
};

TEST_F(FourStepKernelsTest, GatherWeightedMatchesThePlainVersion) {
  struct Case {
    int count;
    int columns;
    size_t offset;  // floats off alignment, of source and destination
  };
  for (const Case c : {Case{0, 16, 0}, Case{1, 16, 2}, Case{5, 16, 0}, Case{16, 16, 2}, Case{13, 64, 0},
                       Case{64, 64, 2}}) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " of " << c.columns << ", offset " << c.offset);
    Floats from(2 * static_cast<size_t>(c.columns) + 2);
    Floats weights(2 * static_cast<size_t>(c.columns));
    FillNoise(from.memory, from.size, 1);
    FillNoise(weights.memory, weights.size, 2);
    Floats expected(2 * static_cast<size_t>(c.columns) + 4);
    Floats actual(expected.size);
    const auto* source = reinterpret_cast<const Complex*>(from.At(c.offset));
    generic_.gatherWeighted(reinterpret_cast<Complex*>(expected.At(c.offset)), source, weights.memory, c.count,
                            c.columns);
    avx2_->gatherWeighted(reinterpret_cast<Complex*>(actual.At(c.offset)), source, weights.memory, c.count, c.columns);
    avx2_->endStores();
    ExpectSameValues(actual.Values(), expected.Values());
  }
}

// 16-bit pairs, whose parts are widened before the offset comes off: counts
// at both limits with offsets of both signs must not wrap.
TEST_F(FourStepKernelsTest, GatherWeightedCountsMatchesThePlainVersion) {
  struct Case {
    int count;
    int columns;
    int32_t offset;
  };
  for (const Case c : {Case{0, 16, 0}, Case{3, 16, 576}, Case{16, 16, -576}, Case{13, 64, 576}, Case{64, 64, 0}}) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " of " << c.columns << ", offset " << c.offset);
    std::vector<int16_t> from(2 * static_cast<size_t>(c.columns) + 1);
    uint32_t seed = 5;
    for (int16_t& part : from) {
      seed = seed * 1664525u + 1013904223u;
      part = static_cast<int16_t>(seed >> 16);
    }
    from[1] = INT16_MIN;
    from[2] = INT16_MAX;
    Floats weights(2 * static_cast<size_t>(c.columns));
    FillNoise(weights.memory, weights.size, 2);
    Floats expected(2 * static_cast<size_t>(c.columns) + 2);
    Floats actual(expected.size);
    // One part in: the pairs off the vector alignment.
    generic_.gatherWeightedCounts(reinterpret_cast<Complex*>(expected.memory), from.data() + 1, c.offset,
                                  weights.memory, c.count, c.columns);
    avx2_->gatherWeightedCounts(reinterpret_cast<Complex*>(actual.memory), from.data() + 1, c.offset, weights.memory,
                                c.count, c.columns);
    avx2_->endStores();
    ExpectSameValues(actual.Values(), expected.Values());
  }
}

TEST_F(FourStepKernelsTest, TwiddleMatchesThePlainVersion) {
  const Complex step{0.6f, -0.8f};
  for (const int count : {1, 3, 4, 7, 16, 64}) {
    for (const size_t offset : {size_t{0}, size_t{2}}) {
      SCOPED_TRACE(testing::Message() << "count " << count << ", offset " << offset);
      Floats from(2 * static_cast<size_t>(count));
      Floats fine(2 * static_cast<size_t>(count));
      FillNoise(from.memory, from.size, 3);
      FillNoise(fine.memory, fine.size, 4);
      Floats expected(2 * static_cast<size_t>(count) + 4);
      Floats actual(expected.size);
      const auto* source = reinterpret_cast<const Complex*>(from.memory);
      const auto* twiddles = reinterpret_cast<const Complex*>(fine.memory);
      generic_.twiddle(reinterpret_cast<Complex*>(expected.At(offset)), source, twiddles, step, count);
      avx2_->twiddle(reinterpret_cast<Complex*>(actual.At(offset)), source, twiddles, step, count);
      avx2_->endStores();
      ExpectSameValues(actual.Values(), expected.Values());
    }
  }
}

// A row's powers, in order across the vector's shuffles, over counts that
// end inside and on its width, on points and powers off the vector alignment.
TEST_F(FourStepKernelsTest, PowerMatchesThePlainVersion) {
  for (const int count : {0, 1, 7, 8, 9, 40}) {
    for (const size_t offset : {size_t{0}, size_t{3}}) {
      SCOPED_TRACE(testing::Message() << "count " << count << ", offset " << offset);
      Floats from(2 * static_cast<size_t>(count) + 2 * offset);
      FillNoise(from.memory, from.size, 6);
      Floats expected(static_cast<size_t>(count) + offset + 8);
      Floats actual(expected.size);
      const auto* source = reinterpret_cast<const Complex*>(from.At(2 * offset));
      generic_.power(expected.At(offset), source, count);
      avx2_->power(actual.At(offset), source, count);
      ExpectSameValues(actual.Values(), expected.Values());
    }
  }
}

// The rows' values written out as columns of outStride floats, the gaps
// between them untouched.
TEST_F(FourStepKernelsTest, ColumnsOutMatchesThePlainVersion) {
  struct Case {
    int count;
    ptrdiff_t outStride;
    size_t offset;  // floats off alignment of the output
  };
  for (const Case c : {Case{0, 16, 0}, Case{1, 16, 0}, Case{7, 32, 0}, Case{8, 16, 0}, Case{9, 32, 0},
                       Case{40, 64, 0}, Case{24, 17, 0}, Case{24, 32, 3}}) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", stride " << c.outStride << ", offset " << c.offset);
    const ptrdiff_t rowPitch = c.count + 3;
    Floats rows(static_cast<size_t>(rowPitch) * kPowerRows);
    FillNoise(rows.memory, rows.size, 5);
    const size_t outFloats = static_cast<size_t>(std::max(c.count, 1) * c.outStride) + c.offset + kPowerRows;
    Floats expected(outFloats);
    Floats actual(outFloats);
    generic_.columnsOut(expected.At(c.offset), c.outStride, rows.memory, rowPitch, c.count);
    avx2_->columnsOut(actual.At(c.offset), c.outStride, rows.memory, rowPitch, c.count);
    avx2_->endStores();
    ExpectSameValues(actual.Values(), expected.Values());
  }
}

}  // namespace
