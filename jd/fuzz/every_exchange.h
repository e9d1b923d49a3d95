#pragma once

// One session that makes every kind of exchange of the JD20 protocol once, in
// a fixed order: the reply fuzz target runs it over its input, and the seed
// generator runs it against the simulated JD20 to record the replies of a
// healthy device.

#include "jd/core/device/jd_device_diagnostics.h"
#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <cstdint>

namespace jd_fuzz {

// What the session read, and whether each read succeeded. Values a failed
// read would have written keep the sentinels below.
struct SessionResult {
  static constexpr std::uint32_t kUnread = 0xA5A5A5A5u;

  bool readingsRead = false;
  jd::MonitorReadings readings{0xA5A5, 0xA5A5, 0xA5A5, 0xA5A5};
  bool identityRead = false;
  std::uint32_t serial = kUnread;
  std::uint32_t firmware = kUnread;
  JdStatus recordStatus = jdNoError;
  JD20CalData record{};
  bool markerRead = false;
  std::int32_t marker = static_cast<std::int32_t>(kUnread);
};

// Output on, trigger, a Vcc and a Vtune code, the four monitor channels, the
// identity read and written, the whole calibration record read and written
// back, the marker.
SessionResult RunEveryExchange(HANDLE port);

}  // namespace jd_fuzz
