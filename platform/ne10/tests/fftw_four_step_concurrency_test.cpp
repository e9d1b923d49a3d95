// Long transforms on several threads at once: every transform running at the
// same time has a scratch of its own, and every result is right; a transform
// planned for two threads shares its passes with its helper and gives the
// bits it gives on one.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ne10/fftw_transforms.h"
#include "platform/ne10/tests/four_step_test_arrays.h"

namespace {

using platform::fftw::Transform;
using namespace platform::fftw::four_step_test;

// Two threads on one object and two on two objects of one length: each
// transform running at once has a scratch of its own, and every result is
// right.
TEST(FourStepTransformTest, ConcurrentCallsOnOneOrTwoObjectsAllTransformCorrectly) {
  const int n = platform::fftw::kShortestFourStep;
  platform::fftw::ComplexTransform first;
  platform::fftw::ComplexTransform second;
  ASSERT_TRUE(first.Plan(n, Transform::kComplexForward));
  ASSERT_TRUE(second.Plan(n, Transform::kComplexForward));
  for (const bool twoObjects : {false, true}) {
    SCOPED_TRACE(twoObjects ? "two objects" : "one object");
    constexpr int kThreads = 2;
    constexpr int kRounds = 4;
    std::vector<double> errors(kThreads, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      const platform::fftw::ComplexTransform& transform = twoObjects && t == 1 ? second : first;
      threads.emplace_back([&, t] {
        ComplexArray in(n);
        ComplexArray out(n);
        FillNoise(in.memory, n, 100u + static_cast<uint32_t>(t));
        const std::vector<float> expected = Reference(in.memory, n, Transform::kComplexForward);
        for (int round = 0; round < kRounds; ++round) {
          transform.Execute(in.memory, out.memory);
          errors[static_cast<size_t>(t)] =
              std::max(errors[static_cast<size_t>(t)], RelativeError(out.memory, expected));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const double error : errors) EXPECT_LT(error, kTolerance);
  }
}

// The forms the transform is run in: complex in place and out of place, and
// the centred power of a unit's 16-bit pairs less an offset, weighted over
// part of the length (the sweep steps' form).
enum class Form { kInPlace, kOutOfPlace, kCentredPowerOfCounts };

// Runs `transform` once in `form` on the case's input; the result's floats.
struct FormRun {
  int n;
  Form form;
  int weighted;
  std::vector<int16_t> counts;
  std::vector<float> weights;
  ComplexArray floats;

  static constexpr int32_t kOffset = 576;

  FormRun(int length, Form f) : n(length), form(f), weighted(length - length / 5 + 3), floats(length) {
    FillNoise(floats.memory, n, static_cast<uint32_t>(n) + 3u);
    counts.resize(2 * static_cast<size_t>(weighted));
    weights.resize(counts.size());
    const float* noise = &floats.memory[0][0];
    for (size_t i = 0; i < counts.size(); ++i) {
      counts[i] = static_cast<int16_t>(noise[i] * 60000.0f);
      weights[i] = (1.0f - static_cast<float>(i % 11) * 0.05f) / 32768.0f;
    }
  }

  // FFTW's transform of the same data, in the form's result.
  std::vector<float> Expected() const {
    if (form != Form::kCentredPowerOfCounts) return Reference(floats.memory, n, Transform::kComplexForward);
    ComplexArray input(n);
    float* values = &input.memory[0][0];
    for (size_t i = 0; i < 2 * static_cast<size_t>(n); ++i) {
      values[i] = i < counts.size() ? static_cast<float>(counts[i] - kOffset) * weights[i] : 0.0f;
    }
    const std::vector<float> spectrum = Reference(input.memory, n, Transform::kComplexForward);
    std::vector<float> power(static_cast<size_t>(n));
    for (int f = 0; f < n; ++f) {
      const float re = spectrum[2 * static_cast<size_t>(f)];
      const float im = spectrum[2 * static_cast<size_t>(f) + 1];
      power[static_cast<size_t>((f + n / 2) % n)] = re * re + im * im;
    }
    return power;
  }

  std::vector<float> Run(platform::fftw::FourStepTransform& transform) const {
    if (form == Form::kCentredPowerOfCounts) {
      std::vector<float> power(static_cast<size_t>(n));
      EXPECT_TRUE(transform.TryCentredPowerWeighted(counts.data(), kOffset, weights.data(), weighted, power.data()));
      return power;
    }
    ComplexArray in(n);
    ComplexArray out(n);
    std::memcpy(in.memory, floats.memory, sizeof(fftwf_complex) * static_cast<size_t>(n));
    fftwf_complex* to = form == Form::kInPlace ? in.memory : out.memory;
    EXPECT_TRUE(transform.TryExecute(in.memory, to));
    return std::vector<float>(&to[0][0], &to[0][0] + 2 * static_cast<size_t>(n));
  }
};

double LargestError(const std::vector<float>& actual, const std::vector<float>& expected) {
  double error = 0.0;
  double largest = 0.0;
  for (size_t i = 0; i < expected.size(); ++i) {
    error = std::max(error, static_cast<double>(std::abs(actual[i] - expected[i])));
    largest = std::max(largest, static_cast<double>(std::abs(expected[i])));
  }
  return error / largest;
}

// The caller and the helper claim the columns' tiles and the rows' groups
// between them: one left out, taken twice or run in the other thread's tile
// or row shows as a wrong block of the result. The lengths run from 2^19 (one group of rows of
// powers, which the caller takes alone) up to the sweep steps' 2^22; each
// runs twice, the helper given a second transform after the first.
TEST(FourStepTransformTest, TwoThreadsEqualFftwAndGiveTheOneThreadBits) {
  const int shortest = platform::fftw::kShortestFourStep;
  struct Case {
    int n;
    Form form;
  };
  for (const Case c : {Case{shortest, Form::kInPlace}, Case{shortest * 2, Form::kOutOfPlace},
                       Case{shortest, Form::kCentredPowerOfCounts},
                       Case{shortest * 8, Form::kCentredPowerOfCounts}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", form " << static_cast<int>(c.form));
    const FormRun run(c.n, c.form);
    const std::vector<float> expected = run.Expected();
    platform::fftw::FourStepTransform one;
    platform::fftw::FourStepTransform two;
    ASSERT_TRUE(one.Plan(c.n, Transform::kComplexForward, 1));
    ASSERT_TRUE(two.Plan(c.n, Transform::kComplexForward, 2));
    const std::vector<float> alone = run.Run(one);
    // Centred powers are squares: twice the relative rounding.
    EXPECT_LT(LargestError(alone, expected), 2 * kTolerance);
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(run.Run(two) == alone) << "round " << round;
    }
  }
}

// Two callers on one object planned for two threads: one has the helper, the
// other runs its passes alone, and both results are right.
TEST(FourStepTransformTest, CallersOfATwoThreadObjectAtOnceAreAllRight) {
  const int n = platform::fftw::kShortestFourStep;
  platform::fftw::FourStepTransform transform;
  ASSERT_TRUE(transform.Plan(n, Transform::kComplexForward, 2));
  constexpr int kThreads = 2;
  constexpr int kRounds = 4;
  std::vector<std::unique_ptr<ComplexArray>> inputs;
  std::vector<std::vector<float>> expected;
  for (int t = 0; t < kThreads; ++t) {
    inputs.push_back(std::make_unique<ComplexArray>(n));
    FillNoise(inputs.back()->memory, n, 200u + static_cast<uint32_t>(t));
    expected.push_back(Reference(inputs.back()->memory, n, Transform::kComplexForward));
  }
  std::vector<double> errors(kThreads, 0.0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto index = static_cast<size_t>(t);
      ComplexArray out(n);
      for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(transform.TryExecute(inputs[index]->memory, out.memory));
        errors[index] = std::max(errors[index], RelativeError(out.memory, expected[index]));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const double error : errors) EXPECT_LT(error, kTolerance);
}

}  // namespace
