// Engines on several threads build their FFTs and filters at the same time:
// the shared double-precision plans are made once, under the planner locks,
// and every thread's results are those of a transform made alone.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform_on_dsp/ipp/ipp.h"

namespace {

// Forward transform (divided by N) of a fixed ramp of 2^order points.
std::vector<Ipp64fc> TransformRamp(int order) {
  int specSize = 0, initSize = 0, workSize = 0;
  EXPECT_EQ(ippsFFTGetSize_C_64fc(order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &specSize,
                                  &initSize, &workSize),
            ippStsNoErr);
  std::vector<Ipp8u> setup(static_cast<size_t>(specSize)), work(static_cast<size_t>(workSize));
  IppsFFTSpec_C_64fc* fft = nullptr;
  EXPECT_EQ(ippsFFTInit_C_64fc(&fft, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, setup.data(),
                               nullptr),
            ippStsNoErr);
  std::vector<Ipp64fc> x(static_cast<size_t>(1) << order);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = {static_cast<double>(i % 7), -static_cast<double>(i % 5)};
  }
  if (fft) {
    ippsFFTFwd_CToC_64fc(x.data(), x.data(), fft, work.data());
  }
  return x;
}

TEST(IppThreadedTest, ThreadsPlanAndTransformAtTheSameTime) {
  const int orders[] = {9, 10, 11, 12, 10, 11, 9, 12};
  std::vector<std::vector<Ipp64fc>> results(std::size(orders));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::size(orders); ++t) {
    threads.emplace_back([&, t] { results[t] = TransformRamp(orders[t]); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (size_t t = 0; t < std::size(orders); ++t) {
    const std::vector<Ipp64fc> alone = TransformRamp(orders[t]);
    ASSERT_EQ(results[t].size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
      ASSERT_EQ(results[t][i].re, alone[i].re) << t << " " << i;
      ASSERT_EQ(results[t][i].im, alone[i].im) << t << " " << i;
    }
  }
}

}  // namespace
