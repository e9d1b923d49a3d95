/*
 * Zeroes both parts of every sample, leaving only the converter offset.
 */
#include "sim/yq/sample_source.h"

#include <algorithm>

namespace sim::yq {

void SilentSource::Fill(const SampleBlock&, PacketValues iq) {
  std::fill(iq.begin(), iq.end(), std::int16_t{0});
}

}  // namespace sim::yq
