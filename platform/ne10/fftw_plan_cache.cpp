#include "platform/ne10/fftw_plan_cache.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ne10/fftw_background_measurer.h"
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
  std::map<PlanKey, PlanSlot> plans;  // guarded by mutex; a slot's address is stable
  std::vector<fftwf_plan> replaced;   // guarded by mutex; estimated plans, kept alive
  WisdomStore* store = nullptr;       // guarded by mutex
  bool measure = true;                // guarded by mutex; false only in tests
  int longestMeasuredWhileWaiting = kLongestMeasured;  // guarded by mutex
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

enum class Planning { kEstimated, kMeasuredNow, kMeasuredInBackground };

// Aligned plans are measured unless a test turned measuring off; long ones in
// the background (fftw_plan_cache.h says why).
Planning PlanningFor(const Cache& cache, const PlanKey& key, PlanRequest request) {
  if (!key.aligned || !cache.measure || request == PlanRequest::kEstimateOnly) {
    return Planning::kEstimated;
  }
  if (request == PlanRequest::kMeasureInBackground) {
    return Planning::kMeasuredInBackground;
  }
  const int longest = key.inPlace ? kLongestMeasuredInPlaceInBackground : kLongestMeasuredInBackground;
  if (key.n > longest) {
    return Planning::kEstimated;
  }
  return key.n <= cache.longestMeasuredWhileWaiting ? Planning::kMeasuredNow : Planning::kMeasuredInBackground;
}

unsigned EstimatedFlags(const PlanKey& key) { return FFTW_ESTIMATE | (key.aligned ? 0u : FFTW_UNALIGNED); }

fftwf_plan MakeComplexPlan(const PlanKey& key, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags) {
  if (key.batch == 1) {
    return fftwf_plan_dft_1d(key.n, in, out, sign, flags);
  }
  const int n[1] = {key.n};
  return fftwf_plan_many_dft(1, n, key.batch, in, nullptr, key.batch, 1, out, nullptr, key.batch, 1, sign, flags);
}

fftwf_plan MakePlan(const PlanKey& key, unsigned flags) {
  // Both kinds plan on at most n complex values per array and transform (the
  // real transform's output has n / 2 + 1).
  PlanningArrays arrays(key.n * key.batch);
  if (!arrays.in || !arrays.out) {
    return nullptr;
  }
  fftwf_complex* out = key.inPlace ? arrays.in : arrays.out;
  switch (key.transform) {
    case Transform::kComplexForward:
      return MakeComplexPlan(key, arrays.in, out, FFTW_FORWARD, flags);
    case Transform::kComplexInverse:
      return MakeComplexPlan(key, arrays.in, out, FFTW_BACKWARD, flags);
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

// Imports the store's wisdom and returns its text. Under the process planner
// lock only.
std::string ImportStored(WisdomStore& store) {
  std::string stored = store.Load();
  if (!stored.empty()) {
    fftwf_import_wisdom_from_string(stored.c_str());  // a damaged text is refused as a whole
  }
  return stored;
}

// Under the process planner lock only.
void SaveWhenGrown(WisdomStore& store, const std::string& stored) {
  const std::string wisdom = ExportedWisdom();
  if (!wisdom.empty() && wisdom != stored) {
    store.Save(wisdom);
  }
}

// Plans under the process planner lock. A measured plan reads the store first
// and writes it back when the wisdom grew; without the lock, wisdom is left
// alone, since another library could be planning. Reading before every
// measured plan (not only the first) picks up what another process measured
// meanwhile and merges it into what this process writes back, so neither
// loses the other's work.
fftwf_plan MakePlanUnderProcessLock(WisdomStore* store, const PlanKey& key, bool measured) {
  const ProcessPlannerLock lock;
  const unsigned flags = measured ? FFTW_MEASURE : EstimatedFlags(key);
  if (!store || !measured || !lock.Held()) {
    return MakePlan(key, flags);
  }
  const std::string stored = ImportStored(*store);
  fftwf_plan plan = MakePlan(key, flags);
  if (plan) {
    SaveWhenGrown(*store, stored);
  }
  return plan;
}

// A long transform's first plan: the measured one when this process or the
// store knows its measurement, which then takes no time; else the estimated
// one, and `measureLater` is set.
fftwf_plan PlanLongTransform(WisdomStore* store, const PlanKey& key, bool& measureLater) {
  const ProcessPlannerLock lock;
  if (store && lock.Held()) {
    ImportStored(*store);
  }
  if (fftwf_plan known = MakePlan(key, FFTW_MEASURE | FFTW_WISDOM_ONLY)) {
    return known;
  }
  measureLater = true;
  return MakePlan(key, EstimatedFlags(key));
}

// Runs on the measurer's thread. The measurement takes only the process
// planner lock, so lookups of plans already made go on meanwhile; the store
// and the slot are then handled under the cache lock and the process lock,
// taken in the order every lookup takes them.
void MeasureAndReplace(const PlanKey& key) {
  fftwf_plan measured = nullptr;
  {
    const ProcessPlannerLock lock;
    measured = MakePlan(key, FFTW_MEASURE);
  }
  if (!measured) {
    return;
  }
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> cacheLock(cache.mutex);
  {
    const ProcessPlannerLock lock;
    if (cache.store && lock.Held()) {
      SaveWhenGrown(*cache.store, ImportStored(*cache.store));
    }
  }
  const auto found = cache.plans.find(key);
  if (found == cache.plans.end()) {
    fftwf_destroy_plan(measured);  // the slot was forgotten meanwhile (tests only)
    return;
  }
  // The estimated plan stays alive: a transform may still be running on it.
  cache.replaced.push_back(found->second.exchange(measured, std::memory_order_acq_rel));
}

BackgroundMeasurer& Measurer() {
  static BackgroundMeasurer measurer(MeasureAndReplace);
  return measurer;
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

const PlanSlot* SharedPlanSlot(const PlanKey& key, PlanRequest request) {
  const bool batchValid = key.batch == 1 || (key.batch > 1 && key.transform != Transform::kRealForward);
  if (key.n < 1 || key.n > kMaxLength || !batchValid || key.batch > kMaxLength / key.n) {
    return nullptr;
  }
  UseThreadSafePlanners();
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  const auto found = cache.plans.find(key);
  if (found != cache.plans.end()) {
    return &found->second;
  }
  const Planning planning = PlanningFor(cache, key, request);
  bool measureLater = false;
  fftwf_plan plan = planning == Planning::kMeasuredInBackground
                        ? PlanLongTransform(cache.store, key, measureLater)
                        : MakePlanUnderProcessLock(cache.store, key, planning == Planning::kMeasuredNow);
  if (!plan) {
    return nullptr;
  }
  PlanSlot& slot = cache.plans.try_emplace(key, plan).first->second;
  if (measureLater) {
    Measurer().Request(key);  // refused only when no thread can start: the estimate then serves
  }
  return &slot;
}

fftwf_plan SharedPlan(const PlanKey& key) {
  const PlanSlot* slot = SharedPlanSlot(key);
  return slot ? slot->load(std::memory_order_acquire) : nullptr;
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

void MeasureInBackgroundAboveForTesting(int n) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  cache.longestMeasuredWhileWaiting = n;
}

void WaitForBackgroundMeasurementsForTesting() { Measurer().WaitUntilIdle(); }

void ForgetPlansForTesting() {
  UseThreadSafePlanners();
  Measurer().CancelAndWait();  // before the cache lock, which a measurement ends under
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& entry : cache.plans) {
    fftwf_destroy_plan(entry.second.load(std::memory_order_acquire));
  }
  for (fftwf_plan plan : cache.replaced) {
    fftwf_destroy_plan(plan);
  }
  cache.plans.clear();
  cache.replaced.clear();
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
