// main() of every bench executable: Google Benchmark's, and one flag of ours
// for the short run that the tests make of each bench (cmake/Components.cmake):
//   --quick_plans  FFTW plans every transform at once instead of measuring
//                  it (a planning time limit of zero, for the plan caches and
//                  the raw FFTW references alike), so that the run takes
//                  seconds rather than the minutes that measuring the long
//                  transforms costs; the figures of such a run mean nothing.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>

#include "platform/ne10/fftw_plan_cache.h"

namespace {

// Removes the flag from argv; true when it was there.
bool TakeFlag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) {
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (TakeFlag(argc, argv, "--quick_plans")) {
    platform::fftw::UseThreadSafePlanners();
    fftwf_set_timelimit(0.0);
    fftw_set_timelimit(0.0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
