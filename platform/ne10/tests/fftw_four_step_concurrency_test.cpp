// Long transforms on several threads at once: every transform running at the
// same time has a scratch of its own, and every result is right.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
