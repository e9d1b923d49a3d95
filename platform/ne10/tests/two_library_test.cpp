// Two of our libraries in one process plan FFTs at the same time. Each keeps
// its own plan cache and cache lock (its symbols are hidden), but FFTW's
// planner state is one per process; FFTW's own planner lock, which the layer
// installs, must keep them apart. The libraries are two copies of one small
// FFT user built like the deliverables, loaded RTLD_LOCAL. FFTW itself is not
// instrumented, so ThreadSanitizer checks our side; a corrupted planner shows
// as a crash or as a wrong transform, which the libraries count.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using PlanAndCheck = int (*)(int first, int rounds);

// Loaded for the rest of the process: each library keeps its plans until the
// process ends, and unmapping it would leave them unreachable (a leak to the
// sanitizer).
PlanAndCheck LoadFunction(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  return library ? reinterpret_cast<PlanAndCheck>(dlsym(library, "FftUserPlanAndCheck")) : nullptr;
}

TEST(FftwTwoLibraryTest, TwoLibrariesPlanAtOnceAndEveryTransformIsRight) {
  const PlanAndCheck a = LoadFunction(FFT_USER_A);
  const PlanAndCheck b = LoadFunction(FFT_USER_B);
  ASSERT_NE(a, nullptr) << dlerror();
  ASSERT_NE(b, nullptr) << dlerror();
  ASSERT_NE(a, b) << "one library loaded twice, not two";

  // Measured plans of seven lengths, from both libraries at once, on two
  // threads each, starting at different lengths so that they collide in
  // FFTW's planner rather than queue up behind one length.
  constexpr int kRounds = 14;
  int results[4] = {};
  std::thread threads[4] = {
      std::thread([&] { results[0] = a(0, kRounds); }), std::thread([&] { results[1] = b(3, kRounds); }),
      std::thread([&] { results[2] = a(5, kRounds); }), std::thread([&] { results[3] = b(1, kRounds); }),
  };
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], 0) << "thread " << t;
}

}  // namespace
