#pragma once

// Memory over a soak: sampled after warm-up at the end of every cycle and
// every time the unit is opened again, then the floor (the least) of the
// first quarter of the samples is compared with the floor of the last. A
// unit keeps the engines its modes build until it closes, so the samples swing
// with the modes drawn; the floor, which the samples of a freshly opened unit
// set, does not, unless memory leaks or piles up, a few kilobytes a cycle
// being enough over hundreds of cycles. The tolerance takes what allocators
// keep in reserve.
//
// Without a sanitizer the resident set is judged, each sample taken once the
// C library has given its heaps' free memory back. Under AddressSanitizer the
// resident set holds the allocator's quarantine of freed blocks, which fills
// up to hundreds of megabytes whatever the program does: there the bytes the
// allocator has handed out and not had back are judged, and the resident set
// only reported.

#include <cstddef>
#include <vector>

namespace soak {

// This process's resident set, bytes (0 where /proc is not mounted).
std::size_t ResidentBytes();

struct MemoryVerdict {
  bool flat = true;
  bool judged = false;     // false: too few samples to tell
  const char* measure = "resident set";
  double firstMiB = 0.0;   // floor of the first quarter's samples
  double lastMiB = 0.0;    // floor of the last quarter's
  double limitMiB = 0.0;   // the most the last floor may reach
  double residentFirstMiB = 0.0;  // the resident set's floors
  double residentLastMiB = 0.0;
  std::size_t samples = 0;
};

class MemoryTrend {
 public:
  // The last floor may exceed the first by `absoluteMiB` plus `fraction` of
  // it.
  MemoryTrend(double absoluteMiB, double fraction) : absoluteMiB_(absoluteMiB), fraction_(fraction) {}

  void Sample();
  MemoryVerdict Verdict() const;

 private:
  const double absoluteMiB_;
  const double fraction_;
  std::vector<std::size_t> inUse_;
  std::vector<std::size_t> resident_;
};

}  // namespace soak
