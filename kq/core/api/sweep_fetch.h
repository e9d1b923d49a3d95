#pragma once

// The sweep fetches of either precision: the common checks, every pointer,
// then the device's whole or partial sweep, through the number's fetch gate.

#include "kq/core/api/kq_api_frame.h"

namespace kq {

template <typename T>
kqStatus GetSweep(int device, T* min, T* max) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(min, max)) return kqNullPtrErr;
    return d.GetData(min, max);
  });
}

template <typename T>
kqStatus GetPartialSweep(int device, T* min, T* max, int* start, int* stop) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(min, max, start, stop)) return kqNullPtrErr;
    return d.GetPartialData(min, max, start, stop);
  });
}

}  // namespace kq
