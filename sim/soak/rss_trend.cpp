/*
 * Records the process's resident set at each sample and judges growth by comparing the mean of the
 * oldest quarter with that of the newest.
 */
#include "sim/soak/rss_trend.h"

#include <unistd.h>

#include <fstream>
#include <numeric>

namespace soak {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kFewestSamples = 8;

double MeanMiB(std::vector<std::size_t>::const_iterator first, std::vector<std::size_t>::const_iterator last) {
  const double sum = std::accumulate(first, last, 0.0, [](double s, std::size_t b) { return s + static_cast<double>(b); });
  return sum / static_cast<double>(last - first) / kMiB;
}

}  // namespace

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  // The second field of statm is the resident size in pages; the first is read only to get past
  // it.
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void RssTrend::Sample() { samples_.push_back(ResidentBytes()); }

RssVerdict RssTrend::Verdict() const {
  RssVerdict verdict;
  verdict.samples = samples_.size();
  if (samples_.size() < kFewestSamples) return verdict;
  // Rounded down: 11 samples give quarters of 2, and the 7 between them are ignored.
  const auto quarter = static_cast<std::ptrdiff_t>(samples_.size() / 4);
  verdict.firstMiB = MeanMiB(samples_.begin(), samples_.begin() + quarter);
  verdict.lastMiB = MeanMiB(samples_.end() - quarter, samples_.end());
  // A first mean of 100 MiB with fraction 0.05 and 24 MiB absolute allows 129 MiB.
  verdict.limitMiB = verdict.firstMiB * (1.0 + fraction_) + absoluteMiB_;
  verdict.flat = verdict.lastMiB <= verdict.limitMiB;
  return verdict;
}

}  // namespace soak
