/*
 * Turns measured IF levels into offsets from their mean over the 288 middle points, then searches
 * outward for the first point below -2 dB on each side. The midpoint of these edges gives the IF
 * centre as a fraction of 20 MHz.
 */
#include "wz/core/device/if_self_cal.h"

namespace wz {
namespace {

constexpr int kMeanFirst = 144;
constexpr int kMeanLast = 431;
constexpr int kLowSearchStart = 64;
constexpr int kHighSearchStart = 512;
constexpr double kEdgeLevel = -2.0;  // dB
constexpr int kCenterPoint = 288;
constexpr double kPointSpacing = 39062.5;  // Hz
constexpr double kSelfCalIFSpan = 20e6;  // Hz

}  // namespace

IFSelfCalResult EvaluateIFSelfCal(const std::array<double, IFSelfCalResult::kPoints>& levels) {
  IFSelfCalResult result;
  double sum = 0.0;
  for (int i = kMeanFirst; i <= kMeanLast; ++i) sum += levels[static_cast<size_t>(i)];
  const double mean = sum / (kMeanLast - kMeanFirst + 1);
  for (size_t i = 0; i < levels.size(); ++i) result.constants[i] = levels[i] - mean;

  // When no point is low enough, the edge keeps its initial value; point 0 is not tested.
  for (int i = kLowSearchStart; i >= 1; --i) {
    if (result.constants[static_cast<size_t>(i)] < kEdgeLevel) {
      result.lowEdge = i;
      break;
    }
  }
  for (int i = kHighSearchStart; i < IFSelfCalResult::kPoints; ++i) {
    if (result.constants[static_cast<size_t>(i)] < kEdgeLevel) {
      result.highEdge = i;
      break;
    }
  }
  // One point is 1/512 of the span, so a midpoint of 298 gives 10/512, about 0.0195.
  result.centerFraction = ((result.lowEdge + result.highEdge) / 2 - kCenterPoint) * kPointSpacing / kSelfCalIFSpan;
  return result;
}

}  // namespace wz
