#include "wz/engines/sweep/sweep_plan_50a.h"

#include <algorithm>
#include <cmath>

namespace wz {
namespace {

constexpr double kMHz = 1e6;

}  // namespace

const std::array<ResidualStep, 6> kResiduals50A = {{
    {0, 45 * kMHz, 40 * kMHz, 10 * kMHz, 2495 * kMHz, 2310 * kMHz},
    {1, 2240 * kMHz, 2240 * kMHz, 10 * kMHz, 3510 * kMHz, 1130 * kMHz},
    {1, 3080 * kMHz, 3080 * kMHz, 10 * kMHz, 4350 * kMHz, 1130 * kMHz},
    {2, 4600 * kMHz, 4600 * kMHz, 10 * kMHz, 7050 * kMHz, 2310 * kMHz},
    {3, 5320 * kMHz, 5320 * kMHz, 10 * kMHz, 6590 * kMHz, 1130 * kMHz},
    {3, 5600 * kMHz, 5600 * kMHz, 10 * kMHz, 6870 * kMHz, 1130 * kMHz},
}};

bool NearResidualSpur50A(double centre, double within) {
  return std::any_of(kResiduals50A.begin(), kResiduals50A.end(),
                     [&](const ResidualStep& r) { return std::abs(centre - r.spur) <= within; });
}

}  // namespace wz
