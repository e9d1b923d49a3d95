#include "platform_on_dsp/ipp/double_plans.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform_on_dsp/ipp/double_plans_test_hooks.h"
#include "platform/ne10/fftw_plan_cache.h"
#include "platform/ne10/fftw_process_lock.h"

namespace platform::ipp {
namespace {

constexpr int kMaxLength = 1 << 30;

// Never destroyed, as the plans it holds: an FFT object inside another static
// object may be released after this file's statics would have been.
struct Cache {
  std::mutex mutex;
  std::map<std::pair<int, int>, fftw_plan> plans;  // (n, sign); guarded by mutex
  bool measure = true;                             // guarded by mutex
};

Cache& TheCache() {
  static Cache* const cache = new Cache;
  return *cache;
}

fftw_plan MakePlan(int n, int sign, bool measure) {
  fftw_complex* data = fftw_alloc_complex(static_cast<size_t>(n));
  if (!data) {
    return nullptr;
  }
  const fftw::ProcessPlannerLock lock;
  fftw_plan plan = fftw_plan_dft_1d(n, data, data, sign, measure ? FFTW_MEASURE : FFTW_ESTIMATE);
  fftw_free(data);
  return plan;
}

}  // namespace

fftw_plan SharedDoublePlan(int n, int sign) {
  if (n < 1 || n > kMaxLength) {
    return nullptr;
  }
  fftw::UseThreadSafePlanners();
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  const auto key = std::make_pair(n, sign);
  const auto found = cache.plans.find(key);
  if (found != cache.plans.end()) {
    return found->second;
  }
  fftw_plan plan = MakePlan(n, sign, cache.measure && n <= fftw::kLongestMeasured);
  if (plan) {
    cache.plans.emplace(key, plan);
  }
  return plan;
}

void MeasureDoublePlansForTesting(bool measure) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  cache.measure = measure;
}

}  // namespace platform::ipp
