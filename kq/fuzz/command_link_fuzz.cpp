// The analyzer's command link under any reply stream, and its identification
// texts. An input is:
//   byte 0: n, the length of the bridge's serial text (modulo 15);
//   the next n bytes: that text (it ends early at a NUL or with the input),
//     which the listing and the open read;
//   the rest: everything the unit sends on its command channel during one
//     session (command_link_session.h, scripted_d2xx.h).
// Nothing may crash or overrun; the open must find the unit under the
// serial number it identifies, the texts stay terminated inside their
// fields, a family the library does not know opens nothing more, and every
// value decoded from a reply stays inside what its bits can say.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kq/fuzz/command_link_session.h"
#include "kq/fuzz/scripted_d2xx.h"
#include "platform/assert/always_assert.h"
#include "instrument/tests/support/scripted_fuzz_input.h"

namespace {

constexpr const char* kSource = "kq_command_link";
constexpr std::size_t kSerialTextLengths = 15;
// The largest 16-bit reply times each query's scale, in the reading's own
// arithmetic.
constexpr float kMaxVolts = static_cast<float>(65535 * 6.6 / 1024.0);
constexpr float kMaxLnaAmps = 65535.0f * 0.1611f;
constexpr float kMaxDeviceAmps = 65535.0f * 1.289f;

bool Terminated(const char* text, std::size_t capacity) { return std::memchr(text, '\0', capacity) != nullptr; }

bool NaNOrWithin(float value, float high) { return std::isnan(value) || (value >= 0.0f && value <= high); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!instrument_test::AttachScriptedInput(data, size, kSerialTextLengths, kq_fuzz::AttachScriptedAnalyzer)) return 0;

  const kq_fuzz::SessionResult result = kq_fuzz::RunCommandLinkSession();
  ALWAYS_ASSERT(kSource, result.listed == 1 && result.dataIndex == 0 && result.commandIndex == 1 && result.opened);
  const kq::DeviceInfo& info = result.info;
  ALWAYS_ASSERT(kSource, Terminated(info.serialString, sizeof info.serialString) &&
                             Terminated(info.firmwareString, sizeof info.firmwareString));
  ALWAYS_ASSERT(kSource, info.serialNumber == result.listedSerial);
  if (!result.identified) return 0;
  ALWAYS_ASSERT(kSource, info.deviceType >= 1 && info.deviceType <= 4);
  // 13-bit two's complement in sixteenths of a degree.
  ALWAYS_ASSERT(kSource, result.celsius >= -256.0f && result.celsius < 256.0f);
  ALWAYS_ASSERT(kSource, result.volts >= 0.0f && result.volts <= kMaxVolts);
  ALWAYS_ASSERT(kSource, NaNOrWithin(result.lnaAmps, kMaxLnaAmps) && NaNOrWithin(result.deviceAmps, kMaxDeviceAmps));
  ALWAYS_ASSERT(kSource, result.reference == 0 || result.reference == 1);
  return 0;
}
