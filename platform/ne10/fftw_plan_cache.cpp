#include "platform/ne10/fftw_plan_cache.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "platform/ne10/fftw_process_lock.h"
#include "platform/ne10/fftw_wisdom_store.h"

namespace platform::fftw {
namespace {

constexpr int kMaxLength = 1 << 30;

// Plans are never destroyed while the process runs, so the cache is never
// destroyed either: an FFT object inside another static object may still be
// released after this file's statics would have been.
struct Cache {
  std::mutex mutex;
  std::map<PlanKey, fftwf_plan> plans;  // guarded by mutex
  WisdomStore* store = nullptr;         // guarded by mutex
  bool measure = true;                  // guarded by mutex; false only in tests
};

Cache& TheCache() {
  static Cache* const cache = new Cache;
  return *cache;
}

// Arrays that exist only while a plan is made; measuring overwrites them.
struct PlanningArrays {
  explicit PlanningArrays(int n)
      : in(fftwf_alloc_complex(static_cast<size_t>(n))), out(fftwf_alloc_complex(static_cast<size_t>(n))) {}
  ~PlanningArrays() {
    fftwf_free(in);
    fftwf_free(out);
  }
  PlanningArrays(const PlanningArrays&) = delete;
  PlanningArrays& operator=(const PlanningArrays&) = delete;

  fftwf_complex* in;
  fftwf_complex* out;
};

// Aligned plans are measured unless a test turned measuring off, up to the
// longest length measured (fftw_plan_cache.h says why there is one).
bool Measured(const Cache& cache, const PlanKey& key) {
  return key.aligned && key.n <= kLongestMeasured && cache.measure;
}

fftwf_plan MakePlan(const PlanKey& key, bool measured) {
  // Both kinds plan on at most n complex values per array (the real
  // transform's output has n / 2 + 1).
  PlanningArrays arrays(key.n);
  if (!arrays.in || !arrays.out) {
    return nullptr;
  }
  const unsigned flags = measured ? FFTW_MEASURE : FFTW_ESTIMATE | (key.aligned ? 0u : FFTW_UNALIGNED);
  fftwf_complex* out = key.inPlace ? arrays.in : arrays.out;
  switch (key.transform) {
    case Transform::kComplexForward:
      return fftwf_plan_dft_1d(key.n, arrays.in, out, FFTW_FORWARD, flags);
    case Transform::kComplexInverse:
      return fftwf_plan_dft_1d(key.n, arrays.in, out, FFTW_BACKWARD, flags);
    case Transform::kRealForward:
      return fftwf_plan_dft_r2c_1d(key.n, reinterpret_cast<float*>(arrays.in), arrays.out, flags);
  }
  return nullptr;
}

std::string ExportedWisdom() {
  char* text = fftwf_export_wisdom_to_string();
  if (!text) {
    return {};
  }
  std::string wisdom(text);
  std::free(text);  // FFTW allocates the text with malloc
  return wisdom;
}

// Plans under the process planner lock. A measured plan reads the store first
// and writes it back when the wisdom grew; without the lock, wisdom is left
// alone, since another library could be planning. Reading before every
// measured plan (not only the first) picks up what another process measured
// meanwhile and merges it into what this process writes back, so neither
// loses the other's work.
fftwf_plan MakePlanUnderProcessLock(WisdomStore* store, const PlanKey& key, bool measured) {
  const ProcessPlannerLock lock;
  if (!store || !measured || !lock.Held()) {
    return MakePlan(key, measured);
  }
  const std::string stored = store->Load();
  if (!stored.empty()) {
    fftwf_import_wisdom_from_string(stored.c_str());  // a damaged text is refused as a whole
  }
  fftwf_plan plan = MakePlan(key, true);
  const std::string wisdom = plan ? ExportedWisdom() : std::string();
  if (!wisdom.empty() && wisdom != stored) {
    store->Save(wisdom);
  }
  return plan;
}

}  // namespace

void UseThreadSafePlanners() {
  static std::once_flag once;
  std::call_once(once, [] {
    // FFTW keeps the planner lock's functions, which live in its threads
    // libraries; pin them so that unloading the last of our libraries cannot
    // leave FFTW calling into unmapped code when someone else plans later.
    dlopen("libfftw3f_threads.so.3", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    dlopen("libfftw3_threads.so.3", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    fftwf_make_planner_thread_safe();
    fftw_make_planner_thread_safe();
  });
}

fftwf_plan SharedPlan(const PlanKey& key) {
  if (key.n < 1 || key.n > kMaxLength) {
    return nullptr;
  }
  UseThreadSafePlanners();
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  const auto found = cache.plans.find(key);
  if (found != cache.plans.end()) {
    return found->second;
  }
  fftwf_plan plan = MakePlanUnderProcessLock(cache.store, key, Measured(cache, key));
  if (plan) {
    cache.plans.emplace(key, plan);
  }
  return plan;
}

bool IsSimdAligned(const void* p) {
  return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

void UseWisdomStore(WisdomStore* store) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  cache.store = store;
}

void MeasurePlansForTesting(bool measure) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  cache.measure = measure;
}

void ForgetPlansForTesting() {
  UseThreadSafePlanners();
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& entry : cache.plans) {
    fftwf_destroy_plan(entry.second);
  }
  cache.plans.clear();
  const ProcessPlannerLock processLock;
  fftwf_forget_wisdom();
}

bool WisdomKnowsForTesting(int n) {
  UseThreadSafePlanners();
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  const ProcessPlannerLock processLock;
  PlanningArrays arrays(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, arrays.in, arrays.out, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  if (!plan) {
    return false;
  }
  fftwf_destroy_plan(plan);
  return true;
}

}  // namespace platform::fftw
