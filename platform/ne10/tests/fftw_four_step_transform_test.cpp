// Long complex transforms, which the layer computes in four steps above a
// length: the result equals FFTW's direct plan in every placement, alignment
// and direction the transform objects offer, at and around the switch, with an
// out-of-place input left as it was.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ne10/fftw_transforms.h"
#include "platform/ne10/tests/four_step_test_arrays.h"

namespace {

using platform::fftw::Transform;
using namespace platform::fftw::four_step_test;

struct Case {
  int n;
  Transform direction;
  bool inPlace;
  bool aligned;
};

std::string Name(const Case& c) {
  return "n=2^" + std::to_string(static_cast<int>(std::log2(c.n))) +
         (c.direction == Transform::kComplexForward ? " forward" : " inverse") +
         (c.inPlace ? " in place" : " out of place") + (c.aligned ? " aligned" : " unaligned");
}

TEST(FourStepTransformTest, EqualsFftwsDirectTransformAtAndAroundTheSwitch) {
  ASSERT_FALSE(platform::fftw::ComputedInFourSteps(platform::fftw::kShortestFourStep / 2));
  ASSERT_TRUE(platform::fftw::ComputedInFourSteps(platform::fftw::kShortestFourStep));
  std::vector<Case> cases;
  for (const int n : {platform::fftw::kShortestFourStep / 2, platform::fftw::kShortestFourStep,
                      platform::fftw::kShortestFourStep * 4}) {
    for (const Transform direction : {Transform::kComplexForward, Transform::kComplexInverse}) {
      for (const bool inPlace : {false, true}) {
        for (const bool aligned : {false, true}) cases.push_back({n, direction, inPlace, aligned});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c));
    ComplexArray input(c.n);
    ComplexArray output(c.n);
    fftwf_complex* in = input.At(c.aligned);
    fftwf_complex* out = c.inPlace ? in : output.At(c.aligned);
    FillNoise(in, c.n, static_cast<uint32_t>(c.n) + c.inPlace);
    const std::vector<float> expected = Reference(in, c.n, c.direction);
    const std::vector<float> original(&in[0][0], &in[0][0] + 2 * static_cast<size_t>(c.n));
    platform::fftw::ComplexTransform transform;
    ASSERT_TRUE(transform.Plan(c.n, c.direction));
    // Twice: the second run starts from the scratch the first one left.
    for (int run = 0; run < 2; ++run) {
      if (c.inPlace) std::memcpy(in, original.data(), sizeof(float) * original.size());
      transform.Execute(in, out);
      EXPECT_LT(RelativeError(out, expected), kTolerance);
    }
    if (!c.inPlace) {
      EXPECT_TRUE(std::equal(original.begin(), original.end(), &in[0][0]));
    }
  }
}

TEST(FourStepTransformTest, SingleArrayAndOutOfPlaceObjectsComputeTheSameLongTransform) {
  const int n = platform::fftw::kShortestFourStep * 2;
  ComplexArray input(n);
  ComplexArray output(n);
  FillNoise(input.At(false), n, 7);
  const std::vector<float> expected = Reference(input.At(false), n, Transform::kComplexForward);

  platform::fftw::OutOfPlaceComplexTransform outOfPlace;
  ASSERT_TRUE(outOfPlace.Plan(n, Transform::kComplexForward));
  outOfPlace.Execute(input.At(false), output.At(false));
  EXPECT_LT(RelativeError(output.At(false), expected), kTolerance);

  std::memmove(input.At(true), input.At(false), sizeof(fftwf_complex) * static_cast<size_t>(n));
  platform::fftw::AlignedComplexTransform inPlace;
  ASSERT_TRUE(inPlace.Plan(n, Transform::kComplexForward, true));
  inPlace.Execute(input.At(true), input.At(true));
  EXPECT_LT(RelativeError(input.At(true), expected), kTolerance);
}

// The sweep spectrum's window: applied while the four-step transform reads the
// samples, from an input that ends where the weights end (the rest is zero
// fill); below the switch the caller is told to window the samples itself.
TEST(FourStepTransformTest, AWeightedTransformEqualsTheTransformOfTheWeightedZeroFilledInput) {
  const int n = platform::fftw::kShortestFourStep;
  for (const int weighted : {n, n - 1000, n / 3}) {
    SCOPED_TRACE(weighted);
    std::vector<float> samples(2 * static_cast<size_t>(weighted));
    FillNoise(reinterpret_cast<fftwf_complex*>(samples.data()), weighted, 11);
    std::vector<float> weights(samples.size());
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 0.5f + static_cast<float>(i % 7) * (i % 2 ? -0.1f : 0.1f);
    ComplexArray weightedInput(n);
    for (size_t i = 0; i < 2 * static_cast<size_t>(n); ++i) {
      (&weightedInput.memory[0][0])[i] = i < samples.size() ? samples[i] * weights[i] : 0.0f;
    }
    const std::vector<float> expected = Reference(weightedInput.memory, n, Transform::kComplexForward);

    platform::fftw::AlignedComplexTransform transform;
    ASSERT_TRUE(transform.Plan(n, Transform::kComplexForward, true));
    ComplexArray out(n);
    ASSERT_TRUE(transform.TryExecuteWeighted(reinterpret_cast<const fftwf_complex*>(samples.data()), weights.data(),
                                             weighted, out.memory));
    EXPECT_LT(RelativeError(out.memory, expected), kTolerance);
  }
  platform::fftw::AlignedComplexTransform shorter;
  ASSERT_TRUE(shorter.Plan(n / 2, Transform::kComplexForward, true));
  ComplexArray out(n / 2);
  const std::vector<float> samples(n, 1.0f);
  EXPECT_FALSE(shorter.TryExecuteWeighted(reinterpret_cast<const fftwf_complex*>(samples.data()), samples.data(),
                                          n / 2, out.memory));
}

// The sweep spectrum's fused last pass: the power of every point, halves
// swapped, taken from each row as it is transformed, equals the power of
// FFTW's own transform of the weighted, zero-filled input, over the four-step
// lengths (tiles of different widths) weighted whole or in part, written to
// aligned and unaligned arrays.
TEST(FourStepTransformTest, CentredPowerEqualsThePowerOfFftwsTransformHalvesSwapped) {
  struct Case {
    int n;
    int weighted;
    bool aligned;
  };
  const int shortest = platform::fftw::kShortestFourStep;
  for (const Case c : {Case{shortest, shortest, true}, Case{shortest, shortest / 3 + 5, false},
                       Case{shortest * 2, shortest * 2 - 77, true}, Case{shortest * 4, shortest * 2 + 3, false},
                       Case{shortest * 8, shortest * 8 - 1000, true}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", weighted " << c.weighted << (c.aligned ? "" : ", unaligned"));
    ComplexArray samples(c.weighted);
    FillNoise(samples.memory, c.weighted, 13);
    std::vector<float> weights(2 * static_cast<size_t>(c.weighted));
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0f - static_cast<float>(i % 11) * 0.05f;
    ComplexArray weightedInput(c.n);
    for (size_t i = 0; i < 2 * static_cast<size_t>(c.n); ++i) {
      (&weightedInput.memory[0][0])[i] = i < weights.size() ? (&samples.memory[0][0])[i] * weights[i] : 0.0f;
    }
    const std::vector<float> spectrum = Reference(weightedInput.memory, c.n, Transform::kComplexForward);
    std::vector<float> expected(static_cast<size_t>(c.n));
    float largest = 0.0f;
    for (int f = 0; f < c.n; ++f) {
      const float re = spectrum[2 * static_cast<size_t>(f)];
      const float im = spectrum[2 * static_cast<size_t>(f) + 1];
      expected[static_cast<size_t>((f + c.n / 2) % c.n)] = re * re + im * im;
      largest = std::max(largest, re * re + im * im);
    }

    platform::fftw::AlignedComplexTransform transform;
    ASSERT_TRUE(transform.Plan(c.n, Transform::kComplexForward, true));
    // One float past an aligned start is off the vector alignment.
    std::vector<float> power(static_cast<size_t>(c.n) + 16);
    float* out = power.data() + (16 - reinterpret_cast<uintptr_t>(power.data()) / sizeof(float) % 16) % 16;
    if (!c.aligned) ++out;
    // Twice: the second run starts from the scratch the first one left.
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(transform.TryCentredPowerWeighted(samples.memory, weights.data(), c.weighted, out));
      float error = 0.0f;
      for (int i = 0; i < c.n; ++i) error = std::max(error, std::abs(out[i] - expected[static_cast<size_t>(i)]));
      EXPECT_LE(error, 4e-6f * largest);
    }
  }
}

// A unit's 16-bit samples, converted as the tiles are read: the centred power
// equals the float form's on the counts less the offset (exact in float), at
// a partial weighting that ends inside a tile row.
TEST(FourStepTransformTest, CountsGiveTheCentredPowerOfTheirValuesLessTheOffset) {
  const int n = platform::fftw::kShortestFourStep;
  const int weighted = n / 3 + 5;
  constexpr int32_t kOffset = 576;
  std::vector<int16_t> counts(2 * static_cast<size_t>(weighted));
  ComplexArray values(weighted);
  uint32_t seed = 17;
  for (size_t i = 0; i < counts.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    counts[i] = static_cast<int16_t>(seed >> 16);
    (&values.memory[0][0])[i] = static_cast<float>(counts[i] - kOffset);
  }
  std::vector<float> weights(counts.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = (1.0f - static_cast<float>(i % 11) * 0.05f) / 32768.0f;
  platform::fftw::AlignedComplexTransform transform;
  ASSERT_TRUE(transform.Plan(n, Transform::kComplexForward, true));
  std::vector<float> expected(static_cast<size_t>(n));
  std::vector<float> actual(static_cast<size_t>(n));
  ASSERT_TRUE(transform.TryCentredPowerWeighted(values.memory, weights.data(), weighted, expected.data()));
  ASSERT_TRUE(transform.TryCentredPowerWeighted(counts.data(), kOffset, weights.data(), weighted, actual.data()));
  const float largest = *std::max_element(expected.begin(), expected.end());
  for (int i = 0; i < n; ++i) {
    ASSERT_NEAR(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-6f * largest) << i;
  }
}

// Objects of one length that run in turn, of either direction, hold one
// matrix between them, which goes with the last of them.
TEST(FourStepTransformTest, ObjectsUsedInTurnShareOneScratch) {
  const int n = platform::fftw::kShortestFourStep;
  std::weak_ptr<platform::fftw::FourStepScratchPool> shared;
  {
    platform::fftw::ComplexTransform forward;
    platform::fftw::ComplexTransform inverse;
    ASSERT_TRUE(forward.Plan(n, Transform::kComplexForward));
    ASSERT_TRUE(inverse.Plan(n, Transform::kComplexInverse));
    ComplexArray data(n);
    FillNoise(data.memory, n, 7u);
    const std::vector<float> original(&data.memory[0][0], &data.memory[0][0] + 2 * static_cast<size_t>(n));
    forward.Execute(data.memory, data.memory);
    inverse.Execute(data.memory, data.memory);
    for (int i = 0; i < 2 * n; ++i) (&data.memory[0][0])[i] /= static_cast<float>(n);
    EXPECT_LT(RelativeError(data.memory, original), kTolerance);

    // The objects' pool: the sizes are those of a new pool only.
    const auto pool = platform::fftw::FourStepScratchPool::For(n / platform::fftw::kFourStepRowLength, 1, 1, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Made(), 1);
    shared = pool;
  }
  EXPECT_TRUE(shared.expired());
}

}  // namespace
