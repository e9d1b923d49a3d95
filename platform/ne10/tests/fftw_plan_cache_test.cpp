// The shared plan cache: one plan per transform, length, placement and
// alignment; aligned plans measured, long ones in the background behind an
// estimated plan; the wisdom store read before and written after a
// measurement, a damaged store ignored.

#include "platform/ne10/fftw_plan_cache.h"

#include <fcntl.h>
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "platform/ne10/fftw_process_lock.h"
#include "platform/ne10/fftw_wisdom_store.h"

namespace {

using platform::fftw::PlanKey;
using platform::fftw::SharedPlan;
using platform::fftw::Transform;
using platform::fftw::WisdomKnowsForTesting;

// An in-memory store that records the cache's calls.
class RecordingStore : public platform::fftw::WisdomStore {
 public:
  std::string Load() override {
    calls.push_back("load");
    return text;
  }
  void Save(const std::string& wisdom) override {
    calls.push_back("save");
    text = wisdom;
  }

  std::string text;
  std::vector<std::string> calls;
};

class FftwPlanCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::fftw::MeasurePlansForTesting(true); }
  void TearDown() override {
    platform::fftw::ForgetPlansForTesting();
    platform::fftw::MeasureInBackgroundAboveForTesting(platform::fftw::kLongestMeasured);
    platform::fftw::UseWisdomStore(nullptr);
  }
};

TEST_F(FftwPlanCacheTest, EachKeyIsPlannedOnceAndSharedAndKeysDoNotShare) {
  const std::vector<PlanKey> keys = {
      {Transform::kComplexForward, 64, false, true},  {Transform::kComplexForward, 64, true, true},
      {Transform::kComplexForward, 64, false, false}, {Transform::kComplexInverse, 64, false, true},
      {Transform::kRealForward, 64, false, true},     {Transform::kComplexForward, 128, false, true},
      {Transform::kComplexForward, 64, true, true, 16},
  };
  std::vector<fftwf_plan> plans;
  for (const PlanKey& key : keys) {
    plans.push_back(SharedPlan(key));
    ASSERT_NE(plans.back(), nullptr);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(SharedPlan(keys[i]), plans[i]) << "key " << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(plans[i], plans[j]) << "keys " << i << " and " << j;
  }
}

TEST_F(FftwPlanCacheTest, LengthsOutsideOneToTwoToTheThirtyHaveNoPlan) {
  for (const int n : {0, -4, (1 << 30) + 1}) {
    EXPECT_EQ(SharedPlan({Transform::kComplexForward, n, false, true}), nullptr) << n;
  }
  // Nor do batches beyond 2^30 points in all, or of real transforms.
  EXPECT_EQ(SharedPlan({Transform::kComplexForward, 1 << 20, true, true, 1 << 11}), nullptr);
  EXPECT_EQ(SharedPlan({Transform::kRealForward, 64, false, true, 2}), nullptr);
}

// A batch of interleaved transforms: transform j takes points j, j + batch, ...
TEST_F(FftwPlanCacheTest, ABatchPlanTransformsEachInterleavedSequence) {
  constexpr int kN = 8;
  constexpr int kBatch = 4;
  const fftwf_plan plan = SharedPlan({Transform::kComplexForward, kN, true, true, kBatch});
  ASSERT_NE(plan, nullptr);
  fftwf_complex* data = fftwf_alloc_complex(kN * kBatch);
  for (int i = 0; i < kN * kBatch; ++i) {
    data[i][0] = i == 0 ? 1.0f : 0.0f;  // an impulse at point 0 of transform 0
    data[i][1] = i % kBatch == 1 && i / kBatch == 1 ? 1.0f : 0.0f;  // j at point 1 of transform 1
  }
  fftwf_execute_dft(plan, data, data);
  for (int k = 0; k < kN; ++k) {
    EXPECT_NEAR(data[k * kBatch][0], 1.0f, 1e-5f) << k;
    // j e^(-2 pi i k / n)
    const double angle = -2.0 * 3.141592653589793 * k / kN;
    EXPECT_NEAR(data[k * kBatch + 1][0], -std::sin(angle), 1e-5) << k;
    EXPECT_NEAR(data[k * kBatch + 1][1], std::cos(angle), 1e-5) << k;
    EXPECT_EQ(data[k * kBatch + 2][0], 0.0f) << k;
  }
  fftwf_free(data);
}

// The four-step transform's smaller plans never hold a configure call up, and
// a fallback plan is never measured.
TEST_F(FftwPlanCacheTest, RequestedPlanningOverridesTheLengthsChoice) {
  const PlanKey inBackground{Transform::kComplexForward, 256, true, true};
  const platform::fftw::PlanSlot* slot =
      platform::fftw::SharedPlanSlot(inBackground, platform::fftw::PlanRequest::kMeasureInBackground);
  ASSERT_NE(slot, nullptr);
  const fftwf_plan estimated = slot->load();
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  EXPECT_NE(slot->load(), estimated);

  const PlanKey fallback{Transform::kComplexForward, 512, false, true};
  slot = platform::fftw::SharedPlanSlot(fallback, platform::fftw::PlanRequest::kEstimateOnly);
  ASSERT_NE(slot, nullptr);
  const fftwf_plan only = slot->load();
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  EXPECT_EQ(slot->load(), only);
  EXPECT_FALSE(WisdomKnowsForTesting(512));
}

TEST_F(FftwPlanCacheTest, AlignedPlansAreMeasuredUnalignedOnesEstimated) {
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 256, false, false}), nullptr);
  EXPECT_FALSE(WisdomKnowsForTesting(256));
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 256, false, true}), nullptr);
  EXPECT_TRUE(WisdomKnowsForTesting(256));

  platform::fftw::MeasurePlansForTesting(false);
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 512, false, true}), nullptr);
  EXPECT_FALSE(WisdomKnowsForTesting(512));
}

// The spectrum of a fixed signal through `plan`, out of place on aligned arrays.
std::vector<float> Spectrum(fftwf_plan plan, int n) {
  fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    in[i][0] = static_cast<float>((i * 37) % 101) - 50.0f;
    in[i][1] = static_cast<float>((i * 53) % 97) - 48.0f;
  }
  fftwf_execute_dft(plan, in, out);
  std::vector<float> spectrum(reinterpret_cast<float*>(out), reinterpret_cast<float*>(out + n));
  fftwf_free(in);
  fftwf_free(out);
  return spectrum;
}

// Lengths above 1024 stand for the long transforms here, which measure too
// long for a test.
TEST_F(FftwPlanCacheTest, ALongTransformIsEstimatedAtOnceThenItsMeasuredPlanTakesOver) {
  constexpr int kLong = 4096;
  platform::fftw::MeasureInBackgroundAboveForTesting(1024);
  RecordingStore store;
  platform::fftw::UseWisdomStore(&store);
  const PlanKey key{Transform::kComplexForward, kLong, false, true};

  const platform::fftw::PlanSlot* slot = platform::fftw::SharedPlanSlot(key);
  ASSERT_NE(slot, nullptr);
  const fftwf_plan estimated = slot->load();
  ASSERT_NE(estimated, nullptr);
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  const fftwf_plan measured = slot->load();
  EXPECT_NE(measured, estimated);
  EXPECT_TRUE(WisdomKnowsForTesting(kLong));
  EXPECT_EQ(platform::fftw::SharedPlanSlot(key), slot);
  EXPECT_NE(store.text.find("fftwf_wisdom"), std::string::npos) << store.text;
  // The same transform: same placement and direction, nothing divided.
  const std::vector<float> before = Spectrum(estimated, kLong), after = Spectrum(measured, kLong);
  for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], 0.5f) << i;

  // A new process finds the measurement in the store and plans it at once,
  // with nothing left to measure or save.
  platform::fftw::ForgetPlansForTesting();
  store.calls.clear();
  const platform::fftw::PlanSlot* next = platform::fftw::SharedPlanSlot(key);
  ASSERT_NE(next, nullptr);
  const fftwf_plan first = next->load();
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  EXPECT_EQ(next->load(), first);
  EXPECT_EQ(store.calls, std::vector<std::string>{"load"});
}

// FFTW cannot stop a measurement, and exit waits for one under way: the
// longest transforms are never measured.
TEST_F(FftwPlanCacheTest, TransformsLongerThanTheBackgroundBoundStayEstimated) {
  constexpr PlanKey kTooLong[] = {
      {Transform::kComplexForward, platform::fftw::kLongestMeasuredInBackground * 2, false, true},
      {Transform::kComplexForward, platform::fftw::kLongestMeasuredInPlaceInBackground * 2, true, true},
  };
  for (const PlanKey& key : kTooLong) {
    const platform::fftw::PlanSlot* slot = platform::fftw::SharedPlanSlot(key);
    ASSERT_NE(slot, nullptr) << key.n;
    const fftwf_plan estimated = slot->load();
    platform::fftw::WaitForBackgroundMeasurementsForTesting();
    EXPECT_EQ(slot->load(), estimated) << key.n;
  }
  EXPECT_FALSE(WisdomKnowsForTesting(kTooLong[0].n));
}

TEST_F(FftwPlanCacheTest, AMeasurementIsReadFromAndSavedToTheStore) {
  RecordingStore store;
  platform::fftw::UseWisdomStore(&store);
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 128, false, true}), nullptr);
  EXPECT_EQ(store.calls, (std::vector<std::string>{"load", "save"}));
  EXPECT_NE(store.text.find("fftwf_wisdom"), std::string::npos) << store.text;

  // A plan found in the cache, and an estimated one, leave the store alone.
  store.calls.clear();
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 128, false, true}), nullptr);
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 128, false, false}), nullptr);
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(FftwPlanCacheTest, AStoredMeasurementIsReusedByTheNextProcess) {
  RecordingStore store;
  platform::fftw::UseWisdomStore(&store);
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 1024, false, true}), nullptr);
  const std::string saved = store.text;

  platform::fftw::ForgetPlansForTesting();  // as a new process: nothing known
  ASSERT_FALSE(WisdomKnowsForTesting(1024));
  store.calls.clear();
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 1024, false, true}), nullptr);
  EXPECT_TRUE(WisdomKnowsForTesting(1024));
  // Nothing new was learnt, so the store is left as it was.
  EXPECT_EQ(store.calls, std::vector<std::string>{"load"});
  EXPECT_EQ(store.text, saved);
}

TEST_F(FftwPlanCacheTest, ADamagedStoreIsIgnoredAndReplaced) {
  RecordingStore store;
  platform::fftw::UseWisdomStore(&store);
  ASSERT_NE(SharedPlan({Transform::kComplexForward, 32, false, true}), nullptr);
  const std::string good = store.text;
  ASSERT_FALSE(good.empty());

  for (const std::string& damaged : {good.substr(0, good.size() / 2), std::string("((fftw garbage #x1")}) {
    platform::fftw::ForgetPlansForTesting();
    store.text = damaged;
    store.calls.clear();
    ASSERT_NE(SharedPlan({Transform::kComplexForward, 32, false, true}), nullptr);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"load", "save"}));
    EXPECT_NE(store.text, damaged);
    EXPECT_NE(store.text.find("fftwf_wisdom"), std::string::npos);
  }
}

// The process planner lock is one that another open file of the process
// cannot take meanwhile, as another library's would be.
TEST(FftwProcessPlannerLockTest, ExcludesEveryOtherHolderUntilReleased) {
  const auto otherHolderGetsIt = [] {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool got = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return got;
  };
  {
    const platform::fftw::ProcessPlannerLock lock;
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(otherHolderGetsIt());
  }
  // Other processes of this test program (the suite runs tests side by side)
  // plan under the same lock, so once released it may be taken by one of
  // them for a moment: wait for it, within a generous bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool got = otherHolderGetsIt();
  while (!got && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got = otherHolderGetsIt();
  }
  EXPECT_TRUE(got);
}

}  // namespace
