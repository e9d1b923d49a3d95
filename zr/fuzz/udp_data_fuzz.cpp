// Data datagrams of a networked unit as the socket layer receives them, over
// loopback from a peer socket standing in for the unit. An input is one to
// four datagrams, each a length (u16, little-endian, at most one datagram of
// header and payload) and that many bytes (zeros where the input ends); the
// transfer asks for as many payloads as datagrams are sent, so it never waits.
// Whatever arrives, the transfer reports no more payload than it asked for,
// and when it reports success the slot holds exactly the payloads sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assert/always_assert.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "zr/core/transport/linux_sock_interface.h"

namespace {

constexpr const char* kSource = "zr_udp_data";
constexpr const char* kHostIP = "127.0.0.1";
constexpr const char* kUnitIP = "127.0.0.3";
constexpr std::size_t kMaxDatagrams = 4;
constexpr int kSlot = 0;

// A port of this process's own, away from the units' service port, so that
// fuzzing and replaying runs side by side do not meet.
uint16_t Port() { return static_cast<uint16_t>(20000 + getpid() % 20000); }

// The link logs its failures into the data folder: a temporary one, for the
// life of the process.
class TemporaryDataFolder {
 public:
  TemporaryDataFolder() {
    path_ = (std::filesystem::temp_directory_path() / "zr_udp_fuzzXXXXXX").string();
    if (mkdtemp(path_.data()) == nullptr) abort();
    OverrideProgramDataPathForTesting(path_ + "/");
  }
  ~TemporaryDataFolder() {
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

// The unit's end: bound to its address and the link's port.
int UnitSocket() {
  static const int fd = [] {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(Port());
    inet_pton(AF_INET, kUnitIP, &unit.sin_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&unit), sizeof unit) != 0) abort();
    return s;
  }();
  return fd;
}

void SendToHost(const std::vector<std::uint8_t>& datagram) {
  sockaddr_in host{};
  host.sin_family = AF_INET;
  host.sin_port = htons(Port());
  inet_pton(AF_INET, kHostIP, &host.sin_addr);
  const ssize_t sent = sendto(UnitSocket(), datagram.data(), datagram.size(), 0,
                              reinterpret_cast<sockaddr*>(&host), sizeof host);
  ALWAYS_ASSERT(kSource, sent == static_cast<ssize_t>(datagram.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TemporaryDataFolder dataFolder;
  LinuxSockInterface link;
  if (!link.AllocateResources(kHostIP, kUnitIP, Port())) abort();
  const int payloadBytes = link.XferSizes().payloadBytes;
  const auto datagramBytes = static_cast<std::size_t>(link.XferSizes().datagramBytes);

  std::vector<std::vector<std::uint8_t>> datagrams;
  while (size >= 2 && datagrams.size() < kMaxDatagrams) {
    const std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, datagramBytes);
    data += 2;
    size -= 2;
    std::vector<std::uint8_t> datagram(length);
    const std::size_t used = std::min(length, size);
    if (used > 0) std::memcpy(datagram.data(), data, used);  // an empty datagram has no storage
    data += used;
    size -= used;
    datagrams.push_back(std::move(datagram));
  }
  if (datagrams.empty()) return 0;

  for (const auto& datagram : datagrams) SendToHost(datagram);
  const int requested = static_cast<int>(datagrams.size()) * payloadBytes;
  link.BeginDataXfer(kSlot, requested, 2000);
  const int received = link.FinishDataXfer(kSlot);
  ALWAYS_ASSERT(kSource, received >= 0 && received <= requested);
  if (!link.TimedOut(kSlot)) {
    ALWAYS_ASSERT(kSource, received == requested);
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      ALWAYS_ASSERT(kSource, datagrams[i].size() == datagramBytes);
      ALWAYS_ASSERT(kSource, std::memcmp(link.Data(kSlot) + i * payloadBytes, datagrams[i].data() + kUDPHeaderBytes,
                                         static_cast<std::size_t>(payloadBytes)) == 0);
    }
  }
  link.Deallocate();
  return 0;
}
