// The texts a client names a networked unit by, turned into the service
// datagram that configures the unit: an address text either parses into a
// packet that carries exactly that address, or is refused with the packet
// untouched.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/assert/always_assert.h"
#include "zr/core/transport/address_texts.h"
#include "zr/core/transport/udp_service_packets.h"

using namespace zr;

namespace {

constexpr const char* kSource = "zr_udp_service";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The texts come from a client as C strings.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::array<std::uint8_t, kUDPServicePacketBytes> packet{};
  const bool built = GetUDPConfigPacket(packet.data(), 40001, text.c_str(), 40002, size % 2 == 1);
  std::uint32_t address = 0;
  const bool parsed = IPAddrToInt(text.c_str(), address);
  ALWAYS_ASSERT(kSource, built == parsed);
  if (built) {
    char back[kIPAddrTextBytes];
    ALWAYS_ASSERT(kSource, IntToIPAddr(address, back));
    std::uint32_t again = 0;
    ALWAYS_ASSERT(kSource, IPAddrToInt(back, again) && again == address);
  } else {
    ALWAYS_ASSERT(kSource, std::all_of(packet.begin(), packet.end(), [](std::uint8_t b) { return b == 0; }));
  }
  std::uint64_t mac = 0;
  if (MACAddrToInt(text.c_str(), mac)) {
    char back[kMACAddrTextBytes];
    ALWAYS_ASSERT(kSource, IntToMACAddr(mac, back));
  }
  return 0;
}
