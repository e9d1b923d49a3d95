// The WZ50D's UART port.

#include "wz/core/api/wz_api_frame.h"

using wz::WithDevice;

namespace {

// The unit switches between 2 to 8 UART bytes.
constexpr int32_t kMinEntries = 2;
constexpr int32_t kMaxEntries = 8;

// Both ends are included: 2 and 8 pass, while 1, 9 and negative counts fail. Sweeping and
// streaming share this limit.
bool EntriesInRange(int32_t count) { return count >= kMinEntries && count <= kMaxEntries; }

}  // namespace

extern "C" {

wzStatus wzSetUARTRate(int32_t device, int32_t rate) {
  return WithDevice(device, [&](wz::Device& d) { return d.ConfigureUARTRate(rate); });
}

wzStatus wzEnableUARTSweeping(int32_t device, const double* frequencies, const uint8_t* data, int32_t count) {
  return WithDevice(device, [&](wz::Device& d) {
    if (frequencies == nullptr || data == nullptr) return wzNullPtrErr;
    // Has to come before the loop: it bounds the reads to 8 entries, and the caller's arrays must
    // hold `count` of them.
    if (!EntriesInRange(count)) return wzInvalidParameterErr;
    for (int32_t i = 0; i < count; ++i) {
      // One NaN or infinite frequency refuses the whole table, before the device is given any of
      // it.
      if (!instrument::exportcheck::AllFinite({frequencies[i]})) return wzInvalidParameterErr;
    }
    return d.SetUARTSweeping(frequencies, data, count);
  });
}

wzStatus wzDisableUARTSweeping(int32_t device) {
  return WithDevice(device, [](wz::Device& d) { return d.DisableUARTSweeping(); });
}

wzStatus wzEnableUARTStreaming(int32_t device, const uint8_t* data, const uint32_t* counts, int32_t count) {
  return WithDevice(device, [&](wz::Device& d) {
    if (data == nullptr || counts == nullptr) return wzNullPtrErr;
    // Only the number of entries is checked here; the values in `counts` go to the device as they
    // are.
    if (!EntriesInRange(count)) return wzInvalidParameterErr;
    return d.SetUARTStreaming(data, counts, count);
  });
}

wzStatus wzDisableUARTStreaming(int32_t device) {
  return WithDevice(device, [](wz::Device& d) { return d.DisableUARTStreaming(); });
}

wzStatus wzWriteUARTImm(int32_t device, uint8_t data) {
  return WithDevice(device, [&](wz::Device& d) { return d.WriteUARTImm(data); });
}

}  // extern "C"
