#include "sim/wz/dut_response.h"

#include <cmath>

namespace sim::wz {

std::vector<Tone> DutResponse::At(std::uint64_t point) const {
  const tg::Output out = accessory_->OutputAt(point);
  // An accessory at 0 Hz puts out nothing the analyzer can see.
  if (out.frequency <= 0.0) return {};
  return {{out.frequency, std::pow(10.0, (out.levelDbm + gainDb_.load() - kFullScaleDbm) / 20.0)}};
}

}  // namespace sim::wz
