#pragma once

// What the maintenance exports share: the gate that keeps flash traffic out
// of a running acquisition, and the probes that read one flash page.

#include <cstdint>
#include <vector>

#include "wz/core/api/wz_api_frame.h"

namespace wz {

// body(device) for an open device that is not streaming: a flash command
// would share the one-deep slot with the stream's own commands and its data
// would land in the stream's buffers. In the exports' order of checks: -1,
// -7 when !pointersGiven, -10 while streaming.
template <typename Body>
wzStatus WithQuietDevice(int32_t device, bool pointersGiven, Body&& body) noexcept {
  return WithDevice(device, [&](wz::Device& d) {
    if (!pointersGiven) return wzNullPtrErr;
    if (d.IsStreaming()) return wzDeviceNotIdleErr;
    return body(d);
  });
}

// Reads 64 KiB flash page `page` into `dst` (resized to fit): 0, or -14 when
// the transfer failed.
wzStatus ReadProbePage(wz::Device& d, uint32_t page, std::vector<uint8_t>& dst);

// Whether the flash holds the WZ50D's core band bias (the caller checked the
// model): 0, or the read's failure with `has` false.
wzStatus FlashHasCoreBandBias(wz::Device& d, bool& has);

}  // namespace wz
