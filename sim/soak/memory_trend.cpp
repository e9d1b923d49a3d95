#include "sim/soak/memory_trend.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/sanitizers.h"

#if defined(VANTREL_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace soak {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kFewestSamples = 12;

#if defined(VANTREL_ADDRESS_SANITIZER)
constexpr const char* kMeasure = "allocated heap";
std::size_t InUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
constexpr const char* kMeasure = "resident set";
// The C library keeps freed memory in its heaps, more of it the more threads
// have allocated (a heap each) and the more the blocks' sizes vary: a run's
// resident set then grew by tens of megabytes with nothing held. Given back
// first, what remains is what the program holds.
std::size_t InUse() {
  malloc_trim(0);
  return ResidentBytes();
}
#endif

// Floors of the first and last quarters, MiB.
std::pair<double, double> QuarterFloors(const std::vector<std::size_t>& samples) {
  const auto quarter = static_cast<std::ptrdiff_t>(samples.size() / 4);
  const std::size_t first = *std::min_element(samples.begin(), samples.begin() + quarter);
  const std::size_t last = *std::min_element(samples.end() - quarter, samples.end());
  return {static_cast<double>(first) / kMiB, static_cast<double>(last) / kMiB};
}

}  // namespace

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void MemoryTrend::Sample() {
  inUse_.push_back(InUse());
  resident_.push_back(ResidentBytes());
}

MemoryVerdict MemoryTrend::Verdict() const {
  MemoryVerdict verdict;
  verdict.measure = kMeasure;
  verdict.samples = inUse_.size();
  if (inUse_.size() < kFewestSamples) return verdict;
  verdict.judged = true;
  std::tie(verdict.firstMiB, verdict.lastMiB) = QuarterFloors(inUse_);
  std::tie(verdict.residentFirstMiB, verdict.residentLastMiB) = QuarterFloors(resident_);
  verdict.limitMiB = verdict.firstMiB * (1.0 + fraction_) + absoluteMiB_;
  verdict.flat = verdict.lastMiB <= verdict.limitMiB;
  return verdict;
}

}  // namespace soak
