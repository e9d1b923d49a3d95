/*
 * Turns one step of a sweep group into the tuning a SignalSource applies. TuneStep scales the
 * group's words by the model's units, advances the LO by the step, then looks for a first IF that
 * a filter passes, 140 MHz above the second LO or else below it. The centre is the LO less that
 * IF; when neither side passes, RF goes direct.
 */
#include "sim/wz/sweep_tuning.h"

#include <cmath>

namespace sim::wz {
namespace {

constexpr double kSecondIF = 140e6;
constexpr double kFilters[][2] = {{1.2e9, 1.3e9}, {2.37e9, 2.45e9}};
constexpr double kUnit50A = 100e3;
constexpr double kLOUnit50C = 400e3;
constexpr double kIFUnit50C = 5e6;
constexpr double kDbPerGainStep = 10.0;

bool InFilter(double f) {
  for (const auto& filter : kFilters) {
    if (f >= filter[0] && f <= filter[1]) return true;
  }
  return false;
}

// Masks out bits 2, 3 and 5, which carry the gain, so 0x89 and 0x8D both become 0x81 and give band
// 0.
int HardwareBand50A(std::uint8_t bandByte) {
  switch (bandByte & ~0x2C) {
    case 0x81: return 0;
    case 0x40: return 1;
    case 0x92: return 2;
    case 0x52: return 3;
    default: return -1;
  }
}

int Gain50A(const SweepGroup& g) {
  if ((g.frontEnd[2] & 0x20) != 0) return 0;
  const int hardwareBand = HardwareBand50A(g.frontEnd[2]);
  const std::uint8_t plain[] = {0x89, 0x48, 0x9A, 0x5A};
  if (hardwareBand < 0 || g.frontEnd[2] == plain[hardwareBand]) return 1;
  return (g.frontEnd[3] & 0x80) != 0 ? 3 : 2;
}

}  // namespace

Tuning TuneStep(Model model, const SweepGroup& g, int step) {
  double lo = 0.0;
  double stepHz = 0.0;
  double secondLO = 0.0;
  Tuning t;
  if (model == Model::kWZ50A) {
    const double unit = HardwareBand50A(g.frontEnd[2]) >= 2 ? 2 * kUnit50A : kUnit50A;
    lo = g.loWord * unit;
    stepHz = g.stepWord * unit;
    secondLO = g.ifWord * kUnit50A;
    // Gain 2 with low six bits of 15 gives 20 - 7.5 = 12.5 dB.
    t.gainDb = kDbPerGainStep * Gain50A(g) - (g.frontEnd[3] & 0x3F) / 2.0;
  } else {
    lo = g.loWord * kLOUnit50C;
    stepHz = g.stepWord * kLOUnit50C;
    secondLO = g.ifWord * kIFUnit50C;
    const int attenuation = model == Model::kWZ50D ? g.frontEnd[2] >> 3 : g.frontEnd[3] & 0x1F;
    t.gainDb = -attenuation;
  }
  lo += step * stepHz;
  // A second LO of 1390 MHz gives 1530 MHz above and 1250 MHz below, so the inverted branch is
  // taken.
  if (InFilter(secondLO + kSecondIF)) {
    t.centre = lo - (secondLO + kSecondIF);
  } else if (InFilter(secondLO - kSecondIF)) {
    t.centre = lo - (secondLO - kSecondIF);
    t.inverted = true;
  } else {
    t.direct = true;
  }
  return t;
}

}  // namespace sim::wz
