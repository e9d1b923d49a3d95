#pragma once

// Checks every exported function of the device libraries makes before it
// reaches a device: enumerations in range, floating-point arguments finite,
// and no exception across the C interface.

#include <cstdint>
#include <initializer_list>

#include "instrument/base/numeric.h"
#include "instrument/units/export_boundary.h"
#include "instrument/units/open_refusal.h"

namespace instrument {

namespace exportcheck {

// Runs body() and returns its status; whatever it throws becomes `kFailure`.
// The libraries throw only when memory, threads or other system resources
// run out (std::bad_alloc, std::system_error), so kFailure is the library's
// allocation status. What an earlier open met is forgotten first: the status
// texts tell of this call.
template <auto kFailure, typename Body>
decltype(kFailure) Guarded(Body&& body) noexcept {
  openrefusal::Clear();
  return CatchAtBoundary<kFailure>(body);
}

// Looks the handle up with lookup(handle), which gives the device or null,
// and runs body(device) under Guarded; kNoDevice when the handle names no
// open device.
template <auto kFailure, auto kNoDevice, typename Lookup, typename Body>
decltype(kFailure) WithDevice(Lookup&& lookup, int handle, Body&& body) noexcept {
  return Guarded<kFailure>([&]() -> decltype(kFailure) {
    auto* device = lookup(handle);
    if (device == nullptr) return kNoDevice;
    return body(*device);
  });
}

// Enumerations arrive as any 32-bit value; range checks compare unsigned, so
// that a negative value is out of range too.
template <typename Enum>
constexpr bool Above(Enum value, uint32_t max) {
  return static_cast<uint32_t>(value) > max;
}

// False when any value is NaN or infinite: such an argument is refused before
// any arithmetic (a clamp lets NaN through, and a conversion to an integer of
// a value beyond its range is undefined).
constexpr bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!instrument::IsFinite(v)) return false;
  }
  return true;
}

}  // namespace exportcheck

}  // namespace instrument
