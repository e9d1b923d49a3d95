// Receiver output as it reaches the host between the NMEA sentences: the UBX
// messages found fit in the input, and a message built again from one found
// (its checksum made anew) reads back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assert/always_assert.h"
#include "yq/core/aux/ubx.h"

namespace {

constexpr const char* kSource = "yq_ubx";
constexpr std::size_t kFrameBytes = 8;  // sync, class, id, length, checksum

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int len = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
  std::vector<yq::UBXMsg> found = yq::UBXParse(data, len);
  std::size_t bytes = 0;
  for (yq::UBXMsg& msg : found) {
    bytes += msg.payload.size() + kFrameBytes;
    ALWAYS_ASSERT(kSource, msg.sync1 == yq::UBXMsg::kSync1 && msg.sync2 == yq::UBXMsg::kSync2);
    const std::vector<std::uint8_t> wire = yq::UBXBuildMessage(msg);
    ALWAYS_ASSERT(kSource, wire.size() == msg.payload.size() + kFrameBytes);
    ALWAYS_ASSERT(kSource, yq::UBXChecksumValid(msg));
    // A scan needs more than a bare frame: an empty message is read only
    // with the text that follows it, as the receiver's output always has.
    std::vector<std::uint8_t> text = wire;
    text.push_back('\r');
    const std::vector<yq::UBXMsg> again = yq::UBXParse(text.data(), static_cast<int>(text.size()));
    ALWAYS_ASSERT(kSource, again.size() == 1 && again[0].payload == msg.payload && again[0].id == msg.id &&
                               again[0].msgClass == msg.msgClass);
  }
  ALWAYS_ASSERT(kSource, bytes <= static_cast<std::size_t>(len));
  return 0;
}
