#pragma once

// Resident memory over a soak: sampled once a cycle after warm-up, then the
// mean of the first quarter of the samples is compared with the mean of the
// last. A leak of a few kilobytes a cycle shows as a rise over a run of
// hundreds of cycles; the tolerance takes what allocators keep in reserve.

#include <cstddef>
#include <string>
#include <vector>

namespace soak {

// This process's resident set, bytes (0 where /proc is not mounted).
std::size_t ResidentBytes();

struct RssVerdict {
  bool flat = true;
  double firstMiB = 0.0;  // mean of the first quarter's samples
  double lastMiB = 0.0;   // mean of the last quarter's
  double limitMiB = 0.0;  // the most the last quarter may reach
  std::size_t samples = 0;
};

class RssTrend {
 public:
  // The last quarter may exceed the first by `absoluteMiB` plus `fraction`
  // of it.
  RssTrend(double absoluteMiB, double fraction) : absoluteMiB_(absoluteMiB), fraction_(fraction) {}

  void Sample();
  // Flat also when too few samples were taken to tell (fewer than 8).
  RssVerdict Verdict() const;

 private:
  const double absoluteMiB_;
  const double fraction_;
  std::vector<std::size_t> samples_;
};

}  // namespace soak
