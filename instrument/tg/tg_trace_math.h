#pragma once

namespace instrument {

// What the tracking-generator sweeps of the wz and kq libraries compute alike
// from a pass: the bin of a point's tone, and the merge of a primary pass
// (low generator level) with a secondary one (high level) where the device
// under test has pushed the primary signal into the noise.

namespace tg {

// The bin of the largest of values[first .. last]; on equal values the later
// bin wins, so that a flat top is found at the same place every pass.
inline int PeakBin(const double* values, int first, int last) {
  int best = first;
  for (int bin = first; bin <= last; ++bin) {
    if (values[bin] >= values[best]) best = bin;
  }
  return best;
}

// The three bins around a remembered peak, kept inside [0, bins).
inline int WindowFirst(int remembered) { return remembered > 0 ? remembered - 1 : 0; }
inline int WindowLast(int remembered, int bins) { return remembered + 1 < bins ? remembered + 1 : bins - 1; }

// Below `threshold` the primary value is noise and the secondary one stands
// in; over the 10 dB above it the two are blended (the weight in single
// precision, as the traces have always been blended) so that the merged
// trace has no step; above that the primary value stands.
inline double MergedPoint(double primary, double secondary, double threshold) {
  if (primary < threshold) return secondary;
  if (primary < threshold + 10.0) {
    const float weight = static_cast<float>((primary - threshold) * 0.1);
    return weight * primary + (1.0 - weight) * secondary;
  }
  return primary;
}

}  // namespace tg

}  // namespace instrument
