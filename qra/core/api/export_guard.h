#pragma once

// The frame of every export that takes a handle: the handle check (an open
// device in a valid slot, else qraInvalidDeviceErr), then the call, with no
// exception crossing the C interface (an allocation failure is
// qraMemoryErr, anything else qraInvalidOperationErr). What an earlier open
// met is forgotten first: the status texts tell of this call.

#include <new>

#include "instrument/units/open_refusal.h"
#include "qra/core/api/handle_slots.h"
#include "qra/core/qra_api.h"

namespace qra {

template <typename Call>
QraStatus Guarded(Call call) {
  instrument::openrefusal::Clear();
  try {
    return static_cast<QraStatus>(call());
  } catch (const std::bad_alloc&) {
    return qraMemoryErr;
  } catch (...) {
    return qraInvalidOperationErr;
  }
}

template <typename Call>
QraStatus WithDevice(int handle, Call call) {
  return Guarded([&]() -> int {
    Device* device = OpenDevice(handle);
    if (device == nullptr) return qraInvalidDeviceErr;
    return call(*device);
  });
}

}  // namespace qra
