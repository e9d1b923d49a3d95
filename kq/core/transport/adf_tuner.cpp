#include "kq/core/transport/adf_tuner.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace kq {
namespace {

constexpr double kComparisonHz = 1e7;
constexpr double kAdfLowestVcoHz = 2.2e9;
constexpr double kToleranceHz = 10e3;

int ModulusKey(std::int32_t m) { return m * std::gcd(m, 6); }

// KQ30 first-LO paths of the primary and the secondary setting by band: the
// secondary uses the neighbouring first LO, so that its image lies elsewhere.
int PrimaryPath(int band) { return band == 2 || band == 4 ? 0 : 3; }
int SecondaryPath(int band) {
  if (band == 0 || band == 1) return 3;
  return band == 2 || band == 4 ? 1 : 2;
}

}  // namespace

int compareModulus(const void* a, const void* b) {
  const int ka = ModulusKey(*static_cast<const std::int32_t*>(a));
  const int kb = ModulusKey(*static_cast<const std::int32_t*>(b));
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

ADF_Tuner::ADF_Tuner() {
  std::iota(moduli_.begin(), moduli_.end(), 2);
  std::qsort(moduli_.data(), moduli_.size(), sizeof moduli_[0], compareModulus);
}

double ADF_Tuner::CalcTuneFreq(double freq, double ifFreq, bool highSide, int excludeMod,
                               ADF_Vals* vals, int band) {
  double target = freq;
  if (kq30_ && band >= 2) {
    const double firstLO = LookupFirstLO[static_cast<std::size_t>(vals->firstLOPath & 3)];
    target = band >= 4 ? freq - firstLO : firstLO - freq;
  }
  double f = highSide ? target + ifFreq : target - ifFreq;
  int d = 0;
  double tolerance = kToleranceHz;
  // A VCO frequency at or below zero (a low-side IF above the target) cannot
  // be doubled into range; it is left as it is rather than looping for ever.
  while (f < kAdfLowestVcoHz && f > 0.0) {
    f *= 2.0;
    tolerance *= 2.0;
    ++d;
  }
  int integer = static_cast<int>(std::floor(f / kComparisonHz));
  const double rest = f - integer * kComparisonHz;
  int fraction = 0;
  int modulus = 2;
  if (rest > kComparisonHz - tolerance) {
    ++integer;
  } else if (rest >= tolerance) {
    for (const std::int32_t m : moduli_) {
      if (m == excludeMod) continue;
      fraction = static_cast<int>(std::floor(m * rest / kComparisonHz + 0.5));
      modulus = m;
      if (std::fabs(fraction * kComparisonHz / m - rest) <= tolerance) break;
    }
  }
  vals->INT = integer;
  vals->FRAC = fraction;
  vals->MOD = modulus;
  vals->dividerExp = d;
  vals->loFreq = kComparisonHz / std::ldexp(1.0, d) * (integer + static_cast<double>(fraction) / modulus);
  vals->ifFreq = ifFreq;
  vals->tunedFreq = highSide ? vals->loFreq - ifFreq : vals->loFreq + ifFreq;
  vals->error = target - vals->tunedFreq;
  return vals->error;
}

double ADF_Tuner::CalcPriTuneFreq(double freq, double ifFreq, bool highSide, int band) {
  if (kq30_) primary_.firstLOPath = PrimaryPath(band);
  return CalcTuneFreq(freq, ifFreq, highSide, -1, &primary_, band);
}

double ADF_Tuner::CalcSecTuneFreq(double freq, double ifFreq, bool highSide, int band) {
  if (kq30_) secondary_.firstLOPath = SecondaryPath(band);
  return CalcTuneFreq(freq, ifFreq, highSide, primary_.MOD, &secondary_, band);
}

}  // namespace kq
