/*
 * Bounds the values the buttons ask for: centre and reference level are clamped to the nearest
 * limit, while an unsuitable span is refused whole.
 */
#include "panel/ui/control_limits.h"

#include <algorithm>

namespace panel {

double CentreInRange(double centre, double span) {
  const double half = 0.5 * span;
  return std::clamp(centre, kLowestFrequency + half, kHighestFrequency - half);
}

double SpanInRange(double span, double current) {
  return span >= kNarrowestSpan && span <= kWidestSpan ? span : current;
}

double RefLevelInRange(double level) { return std::clamp(level, kLowestRefLevel, kHighestRefLevel); }

}  // namespace panel
