// Engines build their FFT objects on their own threads. FFTW's planner is not
// thread-safe, so configurations made and released concurrently must still
// all transform correctly.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "platform/ne10/fftw_transforms.h"
#include "platform/ne10/ne10_fft.h"

namespace {

TEST(Ne10ConcurrencyTest, ConfigurationsMadeOnManyThreadsAllTransform) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        const int n = 1 << (4 + (t + round) % 8);
        ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32_neon(n);
        ne10_fft_r2c_cfg_float32_t real = ne10_fft_alloc_r2c_float32(n);
        if (!cfg || !real) {
          ++failures[static_cast<size_t>(t)];
          continue;
        }
        // A unit impulse transforms to n ones, in both kinds.
        std::vector<ne10_fft_cpx_float32_t> in(static_cast<size_t>(n), {0.0f, 0.0f});
        std::vector<ne10_fft_cpx_float32_t> out(static_cast<size_t>(n));
        std::vector<float> realIn(static_cast<size_t>(n), 0.0f);
        in[0] = {1.0f, 0.0f};
        realIn[0] = 1.0f;
        ne10_fft_c2c_1d_float32_neon(out.data(), in.data(), cfg, 0);
        for (const auto& v : out) {
          failures[static_cast<size_t>(t)] += std::abs(v.r - 1.0f) > 1e-6f || v.i != 0.0f;
        }
        ne10_fft_r2c_1d_float32_neon(out.data(), realIn.data(), real);
        for (int k = 0; k <= n / 2; ++k) {
          failures[static_cast<size_t>(t)] += std::abs(out[static_cast<size_t>(k)].r - 1.0f) > 1e-6f;
        }
        ne10_fft_destroy_c2c_float32(cfg);
        ne10_fft_destroy_r2c_float32(real);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
  }
}

// A long transform's measured plan replaces its estimated one while a thread
// keeps transforming with it: every result stays a unit impulse's. Lengths
// above 1024 stand for the long transforms here.
TEST(Ne10ConcurrencyTest, TransformsGoOnCorrectlyWhileTheirMeasuredPlanReplacesTheEstimatedOne) {
  constexpr int kLong = 8192;
  platform::fftw::MeasurePlansForTesting(true);
  platform::fftw::MeasureInBackgroundAboveForTesting(1024);
  platform::fftw::AlignedComplexTransform fft;
  ASSERT_TRUE(fft.Plan(kLong, platform::fftw::Transform::kComplexForward, false));
  fftwf_complex* in = fftwf_alloc_complex(kLong);
  fftwf_complex* out = fftwf_alloc_complex(kLong);
  std::atomic<bool> measured{false};
  int transforms = 0;
  int failures = 0;
  std::thread worker([&] {
    // At least one transform after the measurement ended.
    for (bool last = false; !last;) {
      last = measured.load();
      for (int i = 0; i < kLong; ++i) {
        in[i][0] = i == 0 ? 1.0f : 0.0f;
        in[i][1] = 0.0f;
      }
      fft.Execute(in, out);
      for (int i = 0; i < kLong; ++i) failures += std::abs(out[i][0] - 1.0f) > 1e-6f || out[i][1] != 0.0f;
      ++transforms;
    }
  });
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  measured = true;
  worker.join();
  fftwf_free(in);
  fftwf_free(out);
  EXPECT_GT(transforms, 1);
  EXPECT_EQ(failures, 0);
}

}  // namespace
