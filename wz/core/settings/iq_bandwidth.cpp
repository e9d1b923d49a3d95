/*
 * Looks up bandwidth limits in two parallel tables indexed by decimation exponent, with fixed
 * limits for an exponent outside them.
 */
#include "wz/core/settings/iq_bandwidth.h"

#include <array>

namespace wz {
namespace {

constexpr int32_t kExponents = 14;

constexpr std::array<double, kExponents> kMinBandwidth = {
    50000, 50000, 50000, 50000, 50000, 50000, 50000, 50000, 20000, 10000, 5000, 2000, 1000, 100};

constexpr std::array<double, kExponents> kMaxBandwidth = {
    20e6, 17.8e6, 8e6, 3.75e6, 2e6, 1e6, 500000, 250000, 140000, 65000, 30000, 15000, 8000, 4000};

constexpr double kWideMaxBandwidth = 27e6;
constexpr double kMinOutside = 100;
constexpr double kMaxOutside = 20e6;

bool InTable(int32_t e) { return e >= 0 && e < kExponents; }

}  // namespace

double GetMinIQBW(int32_t e) { return InTable(e) ? kMinBandwidth[e] : kMinOutside; }

// `wide` matters at exponent 0 alone: there it gives 27 MHz instead of 20 MHz, while exponent 1
// gives 17.8 MHz either way.
double GetMaxIQBW(int32_t e, bool wide) {
  if (e == 0 && wide) return kWideMaxBandwidth;
  return InTable(e) ? kMaxBandwidth[e] : kMaxOutside;
}

}  // namespace wz
