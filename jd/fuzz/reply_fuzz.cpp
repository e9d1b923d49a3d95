// The host's side of the JD20 protocol under any reply stream: the input is
// everything the device sends during one session of every exchange (late
// replies, noise, damaged echoes, any values). Nothing may crash or overrun,
// no read that failed may write its output, and whatever calibration record
// was read must be safe to use.

#include "jd/fuzz/calibration_checks.h"
#include "jd/fuzz/every_exchange.h"
#include "jd/fuzz/scripted_port.h"
#include "platform/assert/always_assert.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jd_fuzz::SessionResult;
  const SessionResult result = jd_fuzz::RunEveryExchange(jd_fuzz::OpenScriptedPort({data, size}));

  ALWAYS_ASSERT("jd_replies", result.readingsRead || result.readings == SessionResult{}.readings);
  ALWAYS_ASSERT("jd_replies", result.identityRead || (result.serial == SessionResult::kUnread &&
                                                      result.firmware == SessionResult::kUnread));
  ALWAYS_ASSERT("jd_replies", result.markerRead || result.marker == SessionResult{}.marker);
  jd_fuzz::CheckCalibrationUse(result.record, result.readings);
  return 0;
}
