#pragma once

// The attenuation and gain a model chooses for a reference level: rows of
// "headroom below this bound takes these indices", the last row open-ended.

#include <span>

namespace kq {

struct GainAttenChoice {
  double below;  // dB of headroom (reference + 3 dB - full-scale level)
  int atten;
  int gain;
};

// The first row whose bound x is below; `otherwise` when none is.
inline GainAttenChoice ChooseGainAtten(double x, std::span<const GainAttenChoice> rows,
                                       GainAttenChoice otherwise) {
  for (const GainAttenChoice& row : rows) {
    if (x < row.below) return row;
  }
  return otherwise;
}

}  // namespace kq
